#include "exec/children.hpp"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string_view>

#include "common/io.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

// Written by the handler alone, which no other delivery interrupts; the main
// flow reads and empties it only while SIGCHLD is held, so the two never run
// at once. One entry per child: a later change of a child replaces its
// earlier one and moves to the end, so that the order of stops is kept.
constinit std::array<detail::Collected, kCollectedMax> kept{};
constinit std::size_t keptCount = 0;

void keep(pid_t pid, int status) noexcept {
  std::size_t n = keptCount;
  for (std::size_t i = 0; i < n; ++i) {
    if (kept[i].pid != pid) continue;
    for (std::size_t j = i + 1; j < n; ++j) kept[j - 1] = kept[j];
    --n;
    break;
  }
  kept[n] = {pid, status};
  keptCount = n + 1;
}

}  // namespace

void sigCHILD(int) noexcept {
  // Deliveries merge while one is pending, so one wait per delivery would
  // leave zombies: collect every child that has changed, as far as there is
  // room to keep what it did.
  const int saved = errno;
  int st = 0;
  for (pid_t pid; keptCount < kCollectedMax && (pid = ::waitpid(-1, &st, kChanges)) > 0;)
    keep(pid, st);
  errno = saved;
}

namespace detail {

const Collected* collected(std::size_t& count) {
  count = keptCount;
  return kept.data();
}

void forget() { keptCount = 0; }

}  // namespace detail

pid_t shellGroup() {
  static const pid_t group = ::getpgrp();
  return group;
}

int prepareLaunch(sigset_t& before) {
  // Without job control the shell never takes the terminal back from
  // another group, and has no reason to ignore what that would raise.
  if (jobControl) sig::enterLaunch();
  shellGroup();
  const int tty = terminal();
  io::flushAll();
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  return tty;
}

namespace {

// What the terminal held when the last hand-over ended in a stop.
termios leftAtStop{};
bool leftAtStopKnown = false;

}  // namespace

const termios* modesAtStop() { return leftAtStopKnown ? &leftAtStop : nullptr; }

std::optional<int> handOver(int tty, pid_t pid, pid_t group, const sigset_t& outside, bool resume,
                            const termios* modes) {
  std::optional<int> st;
  handOverAll(tty, std::span(&pid, 1), group, outside, resume, std::span(&st, 1), modes);
  return st;
}

void handOverAll(int tty, std::span<const pid_t> pids, pid_t group, const sigset_t& outside,
                 bool resume, std::span<std::optional<int>> statuses, const termios* modes) {
  // The attributes to take back should the job stop: a program stopped in
  // raw mode must not leave the prompt without a working Enter.
  termios before{};
  const bool known = tty >= 0 && ::tcgetattr(tty, &before) == 0;
  // Its own modes go in once what was written under the shell's has left.
  if (tty >= 0 && modes) ::tcsetattr(tty, TCSADRAIN, modes);
  if (tty >= 0) ::tcsetpgrp(tty, group);
  // A continue throws away the stops still pending, so it comes first.
  if (resume) ::kill(-group, SIGCONT);
  const sigset_t passed = sig::passedOn();
  const timespec now{};
  if (const int s = ::sigtimedwait(&passed, nullptr, &now); s > 0) ::kill(-group, s);

  sigset_t waiting = sig::heldUntilWaited();
  sigorset(&waiting, &waiting, &outside);
  ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
  // One at a time: each wait returns when its process ends or stops, and
  // the others keep their news in the kernel meanwhile. Without job control
  // a stop makes no job: the program is waited for until it ends.
  const int until = jobControl ? WUNTRACED : 0;
  bool stopped = false;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    int st = 0;
    pid_t r;
    do r = ::waitpid(pids[i], &st, until);
    while (r < 0 && errno == EINTR);
    if (r == pids[i]) statuses[i] = st;
    else statuses[i].reset();
    stopped |= r == pids[i] && WIFSTOPPED(st);
  }
  if (tty >= 0) ::tcsetpgrp(tty, shellGroup());
  leftAtStopKnown = false;
  if (stopped && known) {
    leftAtStopKnown = ::tcgetattr(tty, &leftAtStop) == 0;
    ::tcsetattr(tty, TCSANOW, &before);
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
}

int launchStatus(bool waited, int waitStatus) {
  if (!waited) return kWaitFailedStatus;
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A killed program must not look like one that succeeded.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  if (WIFSTOPPED(waitStatus)) return WSTOPSIG(waitStatus);
  return kWaitFailedStatus;
}

void storeStatus(std::optional<int> waitStatus) {
  char text[8];
  const int status = launchStatus(waitStatus.has_value(), waitStatus.value_or(0));
  const char* end = std::to_chars(text, text + sizeof text, status).ptr;
  setvar("status", std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace mavok
