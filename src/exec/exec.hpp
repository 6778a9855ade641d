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

// How a launch creates its children; tests put stand-ins in their place.
struct LaunchHooks {
  // A copy of the shell: the child of a background launch and of each stage
  // of a pipeline, and the one that takes over what the foreground's first
  // child hands back.
  pid_t (*fork)();
  // The foreground's first child, which shares the shell's memory: runs
  // `child(arg)` in it and returns once the child has executed a program or
  // ended.
  pid_t (*vfork)(int (*child)(void*), void* arg);
};
extern LaunchHooks launchHooks;  // fork, and vfork in the frame that calls it

}  // namespace mavok
