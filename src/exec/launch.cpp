#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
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

// The stack the foreground child runs on, below it a page that faults, so
// that a child running off its end cannot reach the shell's memory. The child
// needs a few kilobytes; only the pages it touches ever become resident.
constexpr std::size_t kChildStack = std::size_t{64} * 1024;
char* childStackTop = nullptr;

pid_t forkInto(int (*child)(void*), void* arg) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child(arg));
  return pid;
}

// clone with CLONE_VM | CLONE_VFORK rather than vfork itself: vfork would run
// the child on the shell's own stack frames, which it then returns through
// and which the compiler may keep values in; a stack of its own leaves the
// child nothing of the shell's to write. No page tables are copied, and the
// shell sleeps until the program has started, as with vfork.
[[maybe_unused]] pid_t cloneInto(int (*child)(void*), void* arg) {
  if (!childStackTop) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* base = ::mmap(nullptr, page + kChildStack, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return forkInto(child, arg);
    ::mprotect(base, page, PROT_NONE);
    childStackTop = static_cast<char*>(base) + page + kChildStack;
  }
  return ::clone(child, childStackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, arg);
}

void flushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(io::out);
  std::fflush(io::err);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps its stack bookkeeping per thread and reports false
// errors, with a warning of its own on standard error, for code that runs on
// a stack it does not know; the shared-memory child would also leave its
// poisoned frames in the shell's shadow memory. The sanitizer build forks.
LaunchHooks launchHooks{::fork, forkInto};
#else
LaunchHooks launchHooks{::fork, cloneInto};
#endif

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
  ChildPlan plan{tty, background, &before, &sig::caught, name, argv, envp};

  pid_t pid;
  if (background) {
    // A copy that runs on by itself: a busy file's retries never hold the shell.
    pid = launchHooks.fork();
    if (pid == 0) runChild(plan);
  } else {
    // The child takes its group and the terminal before it executes the
    // program, which is when this returns: the shell has neither to repeat.
    pid = launchHooks.vfork(childEntry, &plan);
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
    waitcmd(pid);
    if (tty >= 0) ::tcsetpgrp(tty, shellGroup);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return pid;
}

}  // namespace mavok
