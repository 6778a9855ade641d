// Starting external programs: search along PATH, the "#!" fallback, the
// foreground and background launch, and the exit status.
#pragma once

#include <sys/types.h>

#include "common/launched.hpp"

namespace mavok {

// Starts the program named by `name` (argv[0]) with `argv` and `envp`, in a
// process group of its own. In the foreground the program gets the terminal
// and the shell waits and stores the outcome in `status`. Returns the child
// and its group; a negative process id when no child could be created, which
// the shell has reported. Allocates nothing of its own: storing `status` is
// setvar's, which reports a shortage itself.
Launched cmdExec(const char* name, char* const* argv, char* const* envp, bool background);

// How a launch creates its child; tests put failing stand-ins in their place.
struct LaunchHooks {
  // The child of every launch, a copy of the shell.
  pid_t (*fork)();
};
extern LaunchHooks launchHooks;  // fork

}  // namespace mavok
