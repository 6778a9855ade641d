// The child's side of a launch, from its creation to exec: everything here
// runs in the child, either one that shares the shell's memory or a copy of
// the shell; the shell itself calls deliverRecorded and forgetRecorded after
// the first.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "exec/search.hpp"

namespace mavok {

// What the child that shares the shell's memory leaves to a copy of the
// shell, because it needs a wait, a read, a message or more calls than one:
// also its exit code, so that the shell tells it from a child killed on the
// way out.
enum class HandBack : unsigned char {
  none,      // the program was executed
  busy,      // the candidate at hand is busy: the waits and retries
  noFormat,  // the candidate at hand has no format: the "#!" fallback
  failed,    // the search ended without a program: the message
  closing,   // the descriptors above 2 could not be marked to close
};

// Everything the child needs, made ready by the shell.
struct ChildPlan {
  int tty;  // the terminal, or -1: then no terminal call
  bool background;
  const sigset_t* mask;  // the shell's mask from before the launch
  const char* name;
  char* const* argv;
  char* const* envp;
  Search search;    // begun by the shell
  pid_t group = 0;  // the group to join; 0: a group of its own
  // Written by the child that shares the shell's memory just before it ends.
  HandBack handBack = HandBack::none;
  // A pipe end to put on 0 and on 1, or -1: a stage of a pipeline.
  int input = -1;
  int output = -1;
};

// Entered with every signal blocked. Gives every signal the disposition a
// program starts with, takes the process group `plan.group` (and in the
// foreground the terminal), restores the mask, puts `plan.input` and
// `plan.output` on 0 and 1 and leaves only descriptors 0 to 2 open.
// Async-signal-safe, and nothing in it waits.
void setUpChild(const ChildPlan& plan) noexcept;

// The child that shares the shell's memory, entered with every signal
// blocked: the interrupt, quit and stop signals a program would get at their
// default are only recorded, it takes its group and the terminal, restores
// the mask, marks the descriptors above 2 to close at the exec and executes
// each candidate once. It never writes, reads, sleeps or allocates; whatever
// needs more it leaves in `plan.handBack` and its exit code.
[[noreturn]] void tryShared(ChildPlan& plan) noexcept;

// Once the child that shares the shell's memory has executed the program or
// ended: each signal that child recorded goes to `to`, as kill names a
// process or (negative) a group. The shell sends them to the program; a copy
// that took over sends them to its own group as it begins. Forgets them.
void deliverRecorded(pid_t to) noexcept;
// In the shell, once a copy has taken over: the copy passes the record on.
void forgetRecorded() noexcept;

// Sets the child up and runs the program.
[[noreturn]] void becomeProgram(ChildPlan& plan) noexcept;

// In a child that is set up: searches from where `plan.search` stands (with
// the waits for a busy file and the "#!" fallback) and executes the program.
// When nothing starts it writes its one message and exits with the error
// number.
[[noreturn]] void runProgram(ChildPlan& plan) noexcept;

// Closes every descriptor above 2 one by one, for kernels without
// close_range. Async-signal-safe.
void closeInheritedByList() noexcept;

}  // namespace mavok
