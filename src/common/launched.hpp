// What a launch made: the child's process id and the group it leads, and
// whether a foreground program stopped: what the job table needs.
#pragma once

#include <sys/types.h>

namespace mavok {

struct Launched {
  pid_t pid = -1;  // negative: no child could be created
  pid_t group = -1;
  bool stopped = false;  // in the foreground, it stopped instead of ending
};

}  // namespace mavok
