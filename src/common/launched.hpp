// What a launch made: the child's process id and the group it leads.
#pragma once

#include <sys/types.h>

namespace mavok {

struct Launched {
  pid_t pid = -1;  // negative: no child could be created
  pid_t group = -1;
};

}  // namespace mavok
