// What a launch made: the child's process id and the group it leads,
// whether a foreground program stopped, and the command it ran: what the
// job table needs.
#pragma once

#include <sys/types.h>

#include <span>
#include <string_view>

namespace mavok {

struct Launched {
  pid_t pid = -1;  // negative: no child could be created
  pid_t group = -1;
  bool stopped = false;  // in the foreground, it stopped instead of ending
  // The name and arguments after substitution, null-terminated; the
  // caller's, valid while its line is.
  char* const* argv = nullptr;
  // A pipeline's processes, in order: `pid` is the last, `group` the first.
  // Empty for a launch of one.
  std::span<const pid_t> members{};
  // The command as a job shows it, when it is not `argv` joined.
  std::string_view text{};
};

}  // namespace mavok
