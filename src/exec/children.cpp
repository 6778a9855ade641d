#include "exec/children.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "common/signals.hpp"

namespace mavok {

namespace {

struct Reaped {
  pid_t pid;
  int status;
};
// Written by the handler alone, which no other delivery interrupts; the
// count is what a reader trusts of it.
constinit std::array<Reaped, kReapedKept> reaped{};
constinit std::atomic<std::size_t> reapedCount{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

}  // namespace

void collectEnded() noexcept {
  // Deliveries merge while one is pending, so one wait per delivery would
  // leave zombies: collect every child that has ended.
  const int saved = errno;
  int st = 0;
  for (pid_t pid; (pid = ::waitpid(-1, &st, WNOHANG)) > 0;) {
    const std::size_t n = reapedCount.load(std::memory_order_relaxed);
    reaped[n % kReapedKept] = {pid, st};
    reapedCount.store(n + 1, std::memory_order_release);
  }
  errno = saved;
}

std::optional<int> reapedStatus(pid_t pid) {
  const std::size_t n = reapedCount.load(std::memory_order_acquire);
  for (std::size_t i = n; i > 0 && n - i < kReapedKept; --i)
    if (reaped[(i - 1) % kReapedKept].pid == pid) return reaped[(i - 1) % kReapedKept].status;
  return std::nullopt;
}

pid_t shellGroup() {
  static const pid_t group = ::getpgrp();
  return group;
}

std::optional<int> handOver(int tty, pid_t pid, pid_t group, const sigset_t& outside) {
  if (tty >= 0) ::tcsetpgrp(tty, group);
  const sigset_t passed = sig::passedOn();
  const timespec now{};
  if (const int s = ::sigtimedwait(&passed, nullptr, &now); s > 0) ::kill(-group, s);

  sigset_t waiting = sig::heldUntilWaited(), entered;
  sigorset(&waiting, &waiting, &outside);
  ::sigprocmask(SIG_SETMASK, &waiting, &entered);
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid, &st, WUNTRACED);
  while (r < 0 && errno == EINTR);
  if (tty >= 0) ::tcsetpgrp(tty, shellGroup());
  ::sigprocmask(SIG_SETMASK, &entered, nullptr);
  if (r != pid) return std::nullopt;
  return st;
}

}  // namespace mavok
