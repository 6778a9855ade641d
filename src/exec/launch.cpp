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
#include "vars/vars.hpp"

namespace mavok {

namespace {

// Made at the first launch and kept: SIGTTOU ignored from then on, and the
// group the terminal goes back to after a foreground program. That group is
// the shell's process id when the shell leads its group, as it expects to; a
// shell started inside another group must not hand the terminal to a group
// that does not exist.
pid_t shellGroup = 0;

// A Ctrl-Z that reached the shell's group while the child was still in it
// was meant for the program: the child has it too when it came after the
// fork, and gets it now when it came before. Either way the shell, which
// held it, does not stop for it.
void passOnStop(pid_t pid) {
  const sigset_t stop = sig::passedOn();
  const timespec now{};
  if (const int s = ::sigtimedwait(&stop, nullptr, &now); s > 0) ::kill(pid, s);
}

void flushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(io::out);
  std::fflush(io::err);
}

}  // namespace

LaunchHooks launchHooks{::fork};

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
  sig::enterLaunch();
  if (shellGroup == 0) {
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
  ChildPlan plan{tty, background, &before, name, argv, envp, {}};
  beginSearch(plan.search, name);

  // One copy of the shell does all the rest: it may wait for a busy file or
  // read a script's first line, and whatever stops it stops a process the
  // shell waits for as for any program.
  const pid_t pid = launchHooks.fork();
  if (pid == 0) runChild(plan);

  if (pid < 0) {
    // No child ran, so errno is the creation's own.
    const int e = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    msg::say(io::err, msg::kSystemError, std::strerror(e));
    std::fflush(io::err);
    return -1;
  }
  if (!background) {
    // The child does the same: whichever comes first, the program starts in
    // its group with the terminal.
    ::setpgid(pid, pid);
    if (tty >= 0) ::tcsetpgrp(tty, pid);
    passOnStop(pid);
    sigset_t waiting = sig::heldUntilWaited();
    sigorset(&waiting, &waiting, &before);
    ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
    waitcmd(pid);
    if (tty >= 0) ::tcsetpgrp(tty, shellGroup);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return pid;
}

}  // namespace mavok
