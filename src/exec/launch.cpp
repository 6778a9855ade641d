// The launch of an external program, as a map. In the background a copy of
// the shell made by fork becomes the program. In the foreground the first
// child shares the shell's memory (vfork): no page tables are copied, and the
// shell sleeps in the kernel until that child has executed the program or
// ended. Whatever could stop or block that child would hold the shell there,
// so it does only what can do neither; the rest it hands back to a copy of
// the shell's own, which may wait, read and be stopped like any program.
//
//   shell                              child
//   -----                              -----
//   cmdExec: flush output, hold every
//   signal, begin the search
//     |
//   foreground:
//   vfork -------------------------->  shares memory (tryShared, child.cpp):
//     :  asleep in the kernel          the program's dispositions, but the
//     :                                interrupt, quit and stop signals it
//     :                                would get at their default only
//     :                                recorded; own group and the terminal;
//     :                                the mask from before; descriptors
//     :                                above 2 marked to close at the exec;
//     :                                each candidate executed once
//     :                                  |
//     :  <----------------------------  exec: the program runs
//     :  <----------------------------  or ends, handing back: a busy file,
//     |                                 one of no format, nothing found
//   hand-back: fork ---------------->  copy (becomeProgram): the program's
//     |  the copy joins the ended      dispositions, the first child's group
//     |  child's group; that child     and the terminal, the mask, only 0 to
//     |  is then collected; what it    2 open; each recorded signal to its
//     |  recorded went with the copy   group, so a stop lands before the
//     |                                search goes on; the search from the
//     |                                candidate at hand: busy waits and
//     |                                retries, the "#!" read and its
//     |                                interpreter, or the one message and
//     |                                exit with the error number
//     |
//   no hand-back: each recorded signal to the group, where the program gets it
//     |
//   waitcmd: handOver gives the terminal, waits until the program (or the
//   copy) ends or stops, takes the terminal back; `status`
//
//   background:
//   fork --------------------------->  copy (becomeProgram), own group, no
//   start: the child's group again;    terminal call; the search as above
//   let the signals go; prompt
//
// The child that shares memory writes nothing, reads nothing, never sleeps
// and allocates nothing: every path string it executes is composed in the
// search's buffer, which the shell set aside before the vfork. A signal no
// handler can take, SIGSTOP from outside, is the one thing that can stop it
// before the exec; the shell then waits until it is continued.
//
// The group and, in the foreground, the terminal are set by both sides
// wherever the shell runs before the child's call; the shell's calls fail
// without effect where the child was first. Without job control neither is
// set: every child stays in the shell's group, the terminal is left as it
// is, and what was recorded goes to the program alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/terminal.hpp"
#include "exec/child.hpp"
#include "exec/children.hpp"
#include "exec/exec.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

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

int enterShared(void* plan) { tryShared(*static_cast<ChildPlan*>(plan)); }

// vfork itself, called here and nowhere else: the child runs below this frame
// on the shell's stack and never returns through it.
pid_t vforkInto(int (*child)(void*), void* arg) {
  const pid_t pid = ::vfork();
  if (pid == 0) ::_exit(child(arg));
  return pid;
}

// Whether the first child ended to hand its search back, rather than being
// killed on its way out. It has left the shell's memory, so it is ending
// now; it stays to be collected, and its group with it.
bool handsBack(pid_t pid, HandBack back) {
  if (back == HandBack::none) return false;
  siginfo_t info{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  while (r < 0 && errno == EINTR);
  return r == 0 && info.si_code == CLD_EXITED && info.si_status == static_cast<int>(back);
}

void collect(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// In the shell, in the foreground: the child that shares memory, then, where
// it handed back, the copy that goes on in its group. Every signal stays held.
Launched startShared(ChildPlan& plan) {
  const pid_t first = launchHooks.vfork(enterShared, &plan);
  if (first < 0) return noChild(*plan.mask);
  Launched child{first, first, false, plan.argv};
  if (!jobControl) child.group = shellGroup();
  if (handsBack(first, plan.handBack)) {
    plan.group = first;
    const pid_t pid = launchHooks.fork();
    if (pid == 0) becomeProgram(plan);
    // The copy took what was recorded with it and passes it on itself before
    // it goes on: sent from here, a stop could come after a search that ends
    // at once, a message and an exit.
    forgetRecorded();
    if (pid < 0) {
      const int e = errno;
      collect(first);
      if (plan.tty >= 0) ::tcsetpgrp(plan.tty, shellGroup());
      errno = e;
      return noChild(*plan.mask);
    }
    if (jobControl) ::setpgid(pid, first);
    collect(first);
    child.pid = pid;
    return child;
  }
  deliverRecorded(jobControl ? -child.group : child.pid);
  return child;
}

// In the shell: until the child ends or stops, after which the signals are
// as they were before the launch; then `status`.
void waitcmd(const ChildPlan& plan, Launched& child) {
  const std::optional<int> st = handOver(plan.tty, child.pid, child.group, *plan.mask);
  child.stopped = st && WIFSTOPPED(*st);
  storeStatus(st);
}

}  // namespace

LaunchHooks launchHooks{::fork, vforkInto};

Launched cmdExec(const char* name, char* const* argv, char* const* envp, bool background) {
  sigset_t before;
  const int tty = prepareLaunch(before);
  ChildPlan plan{tty, background, &before, name, argv, envp, {}};
  beginSearch(plan.search, name);

  Launched child = background ? start(plan) : startShared(plan);
  if (child.pid < 0) return child;
  // In the background the child runs on by itself, and a busy file's waits
  // never hold the prompt.
  if (background) ::sigprocmask(SIG_SETMASK, plan.mask, nullptr);
  else waitcmd(plan, child);
  return child;
}

}  // namespace mavok
