// The child's side of a launch, from its creation to exec: everything here
// runs in the child, a copy of the shell.
#pragma once

#include <signal.h>

#include "exec/search.hpp"

namespace mavok {

// Everything the child needs, made ready by the shell.
struct ChildPlan {
  int tty;  // the terminal, or -1: then no terminal call
  bool background;
  const sigset_t* mask;  // the shell's mask from before the launch
  const char* name;
  char* const* argv;
  char* const* envp;
  Search search;  // begun by the shell
};

// Entered with every signal blocked. Gives every signal the disposition a
// program starts with, takes the process group (and in the foreground the
// terminal), restores the mask and leaves only descriptors 0 to 2 open.
// Async-signal-safe, and nothing in it waits.
void setUpChild(const ChildPlan& plan) noexcept;

// Sets the child up, searches from where `plan.search` stands (with the
// waits for a busy file and the "#!" fallback) and executes the program. When nothing starts it
// writes its one message and exits with the error number.
[[noreturn]] void becomeProgram(ChildPlan& plan) noexcept;

// The one message for a launch that started nothing: `result` and `error`
// as finishSearch leaves them. Async-signal-safe.
void reportFailure(const char* name, int result, int error) noexcept;

// Closes every descriptor above 2 one by one, for kernels without
// close_range. Async-signal-safe.
void closeInheritedByList() noexcept;

}  // namespace mavok
