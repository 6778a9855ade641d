// The child's side of a launch, from fork to exec.
#pragma once

#include <signal.h>

namespace mavok {

struct ChildPlan {
  int tty;                // the launch's terminal descriptor, or -1
  bool background;
  const sigset_t* mask;   // the shell's mask from before the launch
  const char* name;
  char* const* argv;
  char* const* envp;
};

// Takes the process group (and in the foreground the terminal), restores the
// mask, leaves only descriptors 0 to 2 open and executes the program. When
// nothing starts it writes its one message and exits with the error number.
// Async-signal-safe throughout: it runs between fork and exec.
[[noreturn]] void runChild(const ChildPlan& plan) noexcept;

// Closes every descriptor above 2 one by one, for kernels without
// close_range. Async-signal-safe.
void closeInheritedByList() noexcept;

}  // namespace mavok
