// The shell's children after their start: what the reaper collected, and
// the terminal handed to a group and taken back. The launch uses both, and
// so will whatever continues a stopped program.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace mavok {

// How many of the children the reaper collected are kept; an older one
// gives way to a newer.
inline constexpr std::size_t kReapedKept = 64;

// From the SIGCHLD handler: collects every child that has ended and notes
// its process id and wait status. Async-signal-safe; keeps errno.
void collectEnded() noexcept;

// The wait status of `pid` when the reaper collected it and it is still
// kept. Called with SIGCHLD held, or where the reaper cannot run.
std::optional<int> reapedStatus(pid_t pid);

// The group the terminal goes back to: the shell's process id when the shell
// leads its group, as it expects to; a shell started inside another group
// must not hand the terminal to a group that does not exist.
pid_t shellGroup();

// Gives the terminal `tty` (none when -1) to `group`, waits until `pid` ends
// or stops and takes the terminal back for the shell. A suspend key that
// reached the shell's group while the terminal was still the shell's goes on
// to `group`. Entered with every signal held; waits under `outside` with
// SIGCHLD held as well, so that no reaper takes `pid`, and returns with the
// mask it was entered with. The wait status, or none when the wait failed.
std::optional<int> handOver(int tty, pid_t pid, pid_t group, const sigset_t& outside);

}  // namespace mavok
