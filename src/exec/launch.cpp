// The launch of an external program, as a map. Two processes take part: the
// shell, and one child per launch, a copy of the shell made by fork, which
// becomes the program. Nothing else is ever created: a busy file's waits and
// the "#!" fallback run in that same child, so whatever stops it stops a
// process the shell knows.
//
//   shell                                  child (child.cpp, search.cpp)
//   -----                                  -----------------------------
//   cmdExec: flush output, hold every
//   signal, begin the search
//     |
//   fork ------------------------------->  program's signal dispositions,
//     |                                    own group [foreground: and the
//     |                                    terminal], the mask from before,
//     |                                    descriptors 0 to 2 only
//     |                                      |
//   start: the child's group again         search along PATH: each candidate
//   (whichever of the two comes first,       once; a busy one waited for and
//   it holds)                                tried again; one of no format
//     |                                      read for "#!" and its
//   background: let the signals go;          interpreter executed
//     prompt                                 |
//                                          exec: the program runs,
//   foreground:                            or: the one message, and
//     waitcmd: handOver gives the          exit with the error number
//     terminal, waits until the child
//     ends or stops, takes the terminal
//     back; `status`
//
// Both processes set the group and, in the foreground, the terminal; the
// shell's calls fail without effect where the child was first. Without job
// control neither is set: the child stays in the shell's group, and the
// terminal is left as it is.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "exec/child.hpp"
#include "exec/children.hpp"
#include "exec/exec.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

void flushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(io::out);
  std::fflush(io::err);
}

// In the shell, after a fork that failed: no child ran, so errno is the
// creation's own.
Launched noChild(const sigset_t& outside) {
  const int e = errno;
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  msg::say(io::err, msg::kSystemError, std::strerror(e));
  std::fflush(io::err);
  return {};
}

// In the shell: the child is made and put in its group. The shell sets the
// group too, whichever of the two comes first: a job command may name the
// group of a background child that has not run yet, and the hand-over gives
// the terminal to it. Every signal stays held.
Launched start(ChildPlan& plan) {
  const pid_t pid = launchHooks.fork();
  if (pid == 0) becomeProgram(plan);
  if (pid < 0) return noChild(*plan.mask);
  if (!jobControl) return {pid, shellGroup(), false, plan.argv};
  ::setpgid(pid, pid);
  return {pid, pid, false, plan.argv};
}

// In the shell: until the child ends or stops, after which the signals are
// as they were before the launch; then `status`.
void waitcmd(const ChildPlan& plan, Launched& child) {
  const std::optional<int> st = handOver(plan.tty, child.pid, child.group, *plan.mask);
  child.stopped = st && WIFSTOPPED(*st);
  storeStatus(st);
}

}  // namespace

LaunchHooks launchHooks{::fork};

Launched cmdExec(const char* name, char* const* argv, char* const* envp, bool background) {
  // Without job control the shell never takes the terminal back from
  // another group, and has no reason to ignore what that would raise.
  if (jobControl) sig::enterLaunch();
  shellGroup();
  const int tty = terminal();

  // Whatever the shell has buffered leaves now, once, not again from the child.
  flushAll();

  // Everything held until the child has no handler of the shell's left.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  ChildPlan plan{tty, background, &before, name, argv, envp, {}};
  beginSearch(plan.search, name);

  Launched child = start(plan);
  if (child.pid < 0) return child;
  // In the background the child runs on by itself, and a busy file's waits
  // never hold the prompt.
  if (background) ::sigprocmask(SIG_SETMASK, plan.mask, nullptr);
  else waitcmd(plan, child);
  return child;
}

}  // namespace mavok
