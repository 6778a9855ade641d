#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/unique_fd.hpp"
#include "exec/child.hpp"
#include "exec/exec.hpp"
#include "vars/vars.hpp"

namespace mavok {

LaunchHooks launchHooks{::fork};

namespace {

void flushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(io::out);
  std::fflush(io::err);
}

void ignore(int sig, struct sigaction* previous) {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, previous);
}

}  // namespace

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
  UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC));
  // The group the terminal goes back to. It is the shell's process id when the
  // shell leads its group, as it expects to; a shell started inside another
  // group must not hand the terminal to a group that does not exist.
  const pid_t shell = ::getpgrp();

  struct sigaction oldInt {}, oldQuit {};
  ignore(SIGINT, &oldInt);
  ignore(SIGQUIT, &oldQuit);
  ignore(SIGTTOU, nullptr);

  // Whatever the shell has buffered leaves now, once, not again from the child.
  flushAll();

  // Until the foreground wait is over, the reaper must not take this child.
  sigset_t chld, before;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &chld, &before);

  const pid_t pid = launchHooks.fork();
  if (pid == 0) runChild({tty.get(), background, &before, name, argv, envp});

  const int forkError = errno;
  if (pid > 0 && !background) {
    // As in the child: the group exists before the terminal is handed to it.
    ::setpgid(pid, pid);
    ::tcsetpgrp(tty.get(), pid);
    waitcmd(pid);
    ::tcsetpgrp(tty.get(), shell);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  tty.reset();

  if (pid < 0) {
    msg::say(io::err, msg::kSystemError, std::strerror(forkError));
    std::fflush(io::err);
    return -1;
  }
  return pid;
}

}  // namespace mavok
