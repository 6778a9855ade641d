// The child's side of a launch, from its creation to exec.
#pragma once

#include <signal.h>

namespace mavok {

// Everything the child needs, made ready by the shell: the child only reads
// it, since in the foreground it shares the shell's memory.
struct ChildPlan {
  int tty;  // the terminal, or -1: then no terminal call
  bool background;
  const sigset_t* mask;    // the shell's mask from before the launch
  const sigset_t* caught;  // signals with a handler of the shell's
  const char* name;
  char* const* argv;
  char* const* envp;
};

// Entered with every signal blocked. Sets the caught signals back to their
// default, takes the process group (and in the foreground the terminal),
// restores the mask, leaves only descriptors 0 to 2 open and executes the
// program. When nothing starts it writes its one message and exits with the
// error number. Async-signal-safe throughout, and it writes nothing of the
// shell's but errno: it runs between the clone (or fork) and exec.
[[noreturn]] void runChild(const ChildPlan& plan) noexcept;

// runChild for a `const ChildPlan*`, in the shape clone wants.
int childEntry(void* plan) noexcept;

// Closes every descriptor above 2 one by one, for kernels without
// close_range. Async-signal-safe.
void closeInheritedByList() noexcept;

}  // namespace mavok
