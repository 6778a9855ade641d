#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "exec/child.hpp"
#include "exec/exec.hpp"
#include "jobs/control.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

// Made at the first launch and kept: SIGTTOU ignored from then on, and the
// group the terminal goes back to after a foreground program. That group is
// the shell's process id when the shell leads its group, as it expects to; a
// shell started inside another group must not hand the terminal to a group
// that does not exist.
pid_t shellGroup = 0;

// vfork: no page tables are copied, and the shell sleeps until the program
// has started or the child has ended. The child runs below this frame on the
// shell's stack and never returns through it.
pid_t vforkInto(int (*child)(void*), void* arg) {
  const pid_t pid = ::vfork();
  if (pid == 0) ::_exit(child(arg));
  return pid;
}

// A first child that stopped at a busy file or at one to read for "#!".
bool handedOn(Search::Stop stop) {
  return stop == Search::Stop::busy || stop == Search::Stop::noFormat;
}

void flushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(io::out);
  std::fflush(io::err);
}

}  // namespace

LaunchHooks launchHooks{::fork, vforkInto};

int launchStatus(bool waited, int waitStatus) {
  if (!waited) return kWaitFailedStatus;
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A killed program must not look like one that succeeded.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  if (WIFSTOPPED(waitStatus)) return WSTOPSIG(waitStatus);
  return kWaitFailedStatus;
}

void waitcmd(pid_t pid) {
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid, &st, WUNTRACED);
  while (r < 0 && errno == EINTR);
  setvar("status", std::to_string(launchStatus(r == pid, st)));
}

int cmdExec(const char* name, char* const* argv, char* const* envp, bool background) {
  // SIGINT and SIGQUIT are ignored for good from start-up on.
  if (shellGroup == 0) {
    ::signal(SIGTTOU, SIG_IGN);
    shellGroup = ::getpgrp();
  }
  const int tty = terminal();

  // Whatever the shell has buffered leaves now, once, not again from the child.
  flushAll();

  // Everything held until the child has no handler of the shell's left; in
  // the shell, SIGCHLD stays held until the foreground wait is over, so that
  // the reaper cannot take this child.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  ChildPlan plan{tty, background, &before, &sig::caught, name, argv, envp, {}};
  beginSearch(plan.search, name);

  pid_t pid;
  if (background) {
    // A copy that runs on by itself: a busy file's retries never hold the shell.
    pid = launchHooks.fork();
    if (pid == 0) runChild(plan);
  } else {
    // The child takes its group and the terminal before it executes the
    // program, which is when this returns: the shell has neither to repeat.
    pid = launchHooks.vfork(tryCandidates, &plan);
    if (pid > 0 && handedOn(plan.search.stop)) {
      // What is left may sleep or read, so a copy of the shell's own takes
      // the search on, where a stop or a hang-up ends the wait as for any
      // program. The first child has ended and handed it the terminal's
      // group, which the copy replaces by its own.
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      pid = launchHooks.fork();
      if (pid == 0) runChild(plan);
      if (pid < 0 && tty >= 0) ::tcsetpgrp(tty, shellGroup);
    }
  }

  if (pid < 0) {
    // No child ran, so errno is the creation's own.
    const int e = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    msg::say(io::err, msg::kSystemError, std::strerror(e));
    std::fflush(io::err);
    return -1;
  }
  if (!background) {
    sigset_t waiting = before;
    sigaddset(&waiting, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
    setvar("status", std::to_string(jobs::statusOf(jobs::foreground({pid, pid}, argv))));
    // The child that shares the shell's memory writes nothing: a full
    // terminal or a stop must never hold the shell inside it.
    if (plan.search.stop == Search::Stop::failed) reportFailure(name, -1, plan.search.error);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return pid;
}

}  // namespace mavok
