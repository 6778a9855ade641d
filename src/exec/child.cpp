// Only async-signal-safe calls from here on: the child is a copy of a process
// whose allocator and stdio state may be anywhere, or shares that process's
// memory. Messages go out with write(2), so nothing the shell had buffered is
// written a second time.
#include "exec/child.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "common/messages.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "exec/search.hpp"

namespace mavok {

namespace {

// The system's description of an error number, as strerror gives it in the
// default locale the shell never leaves. strerror itself may format into a
// shared buffer; the description table lookup is a plain read.
std::string_view describe(int e, char (&spare)[32]) {
  if (const char* d = ::strerrordesc_np(e)) return d;
  constexpr std::string_view unknown = "Unknown error ";
  std::memcpy(spare, unknown.data(), unknown.size());
  char digits[12];
  int nd = 0;
  unsigned v = static_cast<unsigned>(e);  // error numbers are positive
  do digits[nd++] = static_cast<char>('0' + v % 10);
  while ((v /= 10) != 0);
  std::size_t n = unknown.size();
  while (nd > 0) spare[n++] = digits[--nd];
  return {spare, n};
}

// The one message for a launch that started nothing: `result` and `error`
// as finishSearch leaves them.
void reportFailure(const char* name, int result, int error) noexcept {
  if (result == 1) {
    msg::sayTo(STDERR_FILENO, msg::kNotAProgram, name);
  } else if (error == ENOENT) {
    msg::sayTo(STDERR_FILENO, msg::kUnknownCommand, name);
  } else {
    char spare[32];
    msg::sayTo(STDOUT_FILENO, msg::kSystemError, describe(error, spare));
  }
}

void closeInherited() {
  if (::close_range(3, ~0U, 0) != 0) closeInheritedByList();
}

// The signals that would stop or end the child that shares the shell's
// memory before its program runs, had they their default there. A stopped
// child of that kind would hold the shell in the kernel for good.
constexpr int kRecordable[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
static_assert(SIGTTOU < 31, "one bit each in a sig_atomic_t");

// What that child received of them, one bit each. Its handler alone writes
// here, and no other delivery interrupts the handler; the shell reads it once
// the child has executed the program or ended, when it writes no more.
constinit volatile std::sig_atomic_t recorded = 0;

void record(int s) noexcept { recorded = recorded | (1 << s); }

// Replaces the default of each recordable signal by the recorder; one the
// program gets ignored stays so. The execute call resets the recorder to the
// default, so the program starts as it would have.
void recordInstead() noexcept {
  struct sigaction recorder {};
  recorder.sa_handler = record;
  sigfillset(&recorder.sa_mask);
  for (const int s : kRecordable) {
    struct sigaction was {};
    ::sigaction(s, &recorder, &was);
    if (was.sa_handler == SIG_IGN) ::sigaction(s, &was, nullptr);
  }
}

HandBack handBackFor(Search::Stop stop) noexcept {
  switch (stop) {
    case Search::Stop::busy: return HandBack::busy;
    case Search::Stop::noFormat: return HandBack::noFormat;
    case Search::Stop::none:
    case Search::Stop::failed: break;
  }
  return HandBack::failed;
}

}  // namespace

void closeInheritedByList() noexcept {
  // The kernel lists what is open; closing up to the descriptor limit would
  // be a million calls per launch where the limit is high.
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(dirent64) char buf[4096];
    for (;;) {
      const ssize_t n = ::getdents64(dir, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        int fd = 0;
        const char* c = e->d_name;
        for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
        if (c != e->d_name && *c == '\0' && fd > 2 && fd != dir) ::close(fd);
      }
    }
    ::close(dir);
    return;
  }
  // No /proc either: every descriptor the limit allows.
  rlimit lim{};
  const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                         ? lim.rlim_cur
                         : rlim_t{1024} * 1024;
  for (rlim_t fd = 3; fd < top; ++fd) ::close(static_cast<int>(fd));
}

void setUpChild(const ChildPlan& plan) noexcept {
  // A handler of the shell's must never run here: it would act on a copy of
  // the shell's state. Signals stay held until every one of them is gone.
  sig::programStart();

  // The group first, then the terminal: the terminal can only be handed to a
  // group that exists. Without job control the child stays in the shell's.
  if (jobControl) ::setpgid(0, plan.group);
  if (!plan.background && plan.tty >= 0)
    ::tcsetpgrp(plan.tty, plan.group != 0 ? plan.group : ::getpid());
  const sigset_t mask = sig::programMask(*plan.mask);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (plan.input >= 0) ::dup2(plan.input, STDIN_FILENO);
  if (plan.output >= 0) ::dup2(plan.output, STDOUT_FILENO);
  closeInherited();
}

void tryShared(ChildPlan& plan) noexcept {
  // Every signal has been held since before this child existed, so none is
  // delivered until the recorder is in place, and none ever runs a handler
  // of the shell's here.
  recorded = 0;
  sig::programStart();
  recordInstead();
  if (jobControl) ::setpgid(0, 0);
  if (plan.tty >= 0) ::tcsetpgrp(plan.tty, ::getpid());
  const sigset_t mask = sig::programMask(*plan.mask);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  // Marked, not closed: a close flushes through the file's file system and
  // can wait for it, while the execute call closes them once the shell has
  // gone on.
  HandBack back = HandBack::closing;
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
    tryEach(plan.search, plan.name, plan.argv, plan.envp);
    back = handBackFor(plan.search.stop);
  }
  plan.handBack = back;
  ::_exit(static_cast<int>(back));
}

void deliverRecorded(pid_t to) noexcept {
  const int got = recorded;
  recorded = 0;
  for (const int s : kRecordable)
    if ((got & (1 << s)) != 0) ::kill(to, s);
}

void forgetRecorded() noexcept { recorded = 0; }

void becomeProgram(ChildPlan& plan) noexcept {
  setUpChild(plan);
  // A copy that took over from the child that shared memory holds what that
  // child recorded; any other finds nothing here.
  deliverRecorded(jobControl ? 0 : ::getpid());
  runProgram(plan);
}

void runProgram(ChildPlan& plan) noexcept {
  const int result = finishSearch(plan.search, plan.name, plan.argv, plan.envp);
  const int e = errno;
  reportFailure(plan.name, result, e);
  ::_exit(e);
}

}  // namespace mavok
