// The shell's children after their start: what the reaper collected, the
// terminal handed to a group and taken back, and `status` after a wait. The
// launch uses them, and so does `fg`, which continues a stopped program.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstddef>
#include <optional>
#include <span>

namespace mavok {

// How many children's changes the reaper keeps until the main flow takes
// them; a child it has no room for waits in the kernel meanwhile.
inline constexpr std::size_t kCollectedMax = 128;

// The changes the reaper and the main flow collect: an end, a stop, a
// continue.
inline constexpr int kChanges = WNOHANG | WUNTRACED | WCONTINUED;

// The SIGCHLD handler: collects every child that ended, stopped or was
// continued, as far as there is room, and keeps each one's latest wait
// status, in the order of the changes, for the job table. Async-signal-safe;
// keeps errno.
void sigCHILD(int) noexcept;

namespace detail {
struct Collected {
  pid_t pid;
  int status;
};
// What sigCHILD kept, oldest change first; forget() empties it.
const Collected* collected(std::size_t& count);
void forget();
}  // namespace detail

// Hands `apply(pid, waitStatus)` every change the reaper kept, oldest first,
// and then what is still in the kernel: what it had no room for, and a
// change it has not been told of yet. The kernel counts a stop before it
// signals the parent, so a program seen stopped before a line was entered
// is told of after it even when the signal comes late. In the main flow
// with SIGCHLD held, so that the reaper cannot run meanwhile.
template <typename Apply>
void takeCollected(Apply apply) {
  std::size_t count = 0;
  const detail::Collected* kept = detail::collected(count);
  for (std::size_t i = 0; i < count; ++i) apply(kept[i].pid, kept[i].status);
  detail::forget();
  int st = 0;
  for (pid_t pid; (pid = ::waitpid(-1, &st, kChanges)) > 0;) apply(pid, st);
}

// In the shell, before it makes the children of a launch: with job control
// the dispositions a launch needs, then whatever the shell has buffered sent,
// once, not again from a child, and every signal held until the children
// have no handler of the shell's left; `before` receives the mask from
// before. Gives the terminal, or -1.
int prepareLaunch(sigset_t& before);

// The group the terminal goes back to: the shell's process id when the shell
// leads its group, as it expects to; a shell started inside another group
// must not hand the terminal to a group that does not exist.
pid_t shellGroup();

// Gives the terminal `tty` (none when -1) to `group`, with the attributes
// `modes` when there are any, continues the group when `resume` says it is
// stopped, waits until `pid` ends or stops and takes the terminal back for
// the shell; after a stop with the attributes it had before the hand-over,
// what the program left there kept for modesAtStop. A suspend key that
// reached the shell's group while the terminal was still the shell's goes on
// to `group`. Entered with every signal held; waits under `outside` with
// SIGCHLD held as well, so that no reaper takes `pid`, and returns under
// `outside`, the mask the caller had before it held them all. The wait
// status, or none when the wait failed.
std::optional<int> handOver(int tty, pid_t pid, pid_t group, const sigset_t& outside,
                            bool resume = false, const termios* modes = nullptr);

// The terminal's attributes as the program left them when the last
// hand-over ended in a stop; null after any other end, or when they could
// not be read.
const termios* modesAtStop();

// The same for a job of several processes: waits until each of `pids` has
// ended or stopped (a stop of any counts for modesAtStop). `statuses[i]`
// receives what the wait of `pids[i]` gave, none where it failed.
void handOverAll(int tty, std::span<const pid_t> pids, pid_t group, const sigset_t& outside,
                 bool resume, std::span<std::optional<int>> statuses,
                 const termios* modes = nullptr);

// `status` when the wait itself fails: a value, never an undefined one.
inline constexpr int kWaitFailedStatus = 255;

// The value of `status` for a wait status: the exit code, 128 plus the
// signal number for a killed program, the signal number for a stopped one.
// `waited` is false when the wait failed.
int launchStatus(bool waited, int waitStatus);

// Stores in `status` what a wait of a foreground program gave. Allocates
// nothing of its own: storing is setvar's, which reports a shortage itself.
void storeStatus(std::optional<int> waitStatus);

}  // namespace mavok
