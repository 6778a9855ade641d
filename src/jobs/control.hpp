// Job control: the table of jobs, the reaper that collects the shell's
// children for it, the hand-over of the terminal to a program's group and
// back, the commands `jobs`, `fg` and `bg`, the report of a stop and the
// rule for leaving while a job is stopped.
//
// Everything here runs in the main flow, but the reaper, which only records
// what it collects; the main flow applies that to the table with SIGCHLD
// held, before it reads the table.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace mavok::jobs {

// A process the launch made, leading a group of its own.
struct Process {
  pid_t pid;
  pid_t group;
};

// The SIGCHLD handler: collects every child that ended, stopped or was
// continued, and keeps what it found for the table. Async-signal-safe.
void sigCHILD(int);

// `status` when the wait itself fails: a value, never an undefined one.
inline constexpr int kWaitFailedStatus = 255;

// The value of `status` for a wait status: the exit code, 128 plus the
// signal number for a killed program, the signal number for a stopped one;
// -1, a wait that failed, gives kWaitFailedStatus.
int statusOf(int waitStatus);

// Hands the terminal to the group of `p`, waits for `p` until it ends or
// stops, and takes the terminal back. A stop makes it a job, its command
// `argv` joined; the terminal's attributes are kept with it. SIGCHLD is held
// by the caller from before `p` was made until this returns, so that the
// reaper cannot take it. Returns the wait status, or -1 when the wait failed.
int foreground(Process p, char* const* argv);

// A program started in the background becomes a job.
void background(Process p, char* const* argv);

// Whether `name`, the first word of an external command, is one of the job
// commands (common/commands.hpp); and runs it with its arguments (`argv`
// null-terminated; what follows the first is not looked at). `fg` calls
// `leaveTerminal` before it hands the terminal over, so that the job gets
// it as the user had it.
bool isCommand(std::string_view name);
void command(char* const* argv, void (*leaveTerminal)());

// Just before each prompt: the report of a program that stopped in the
// foreground since the last one. Counts the lines for the rule of leaving.
void beforePrompt();

// Whether the shell may end at `exit` or Ctrl-D. While a job is stopped, the
// first time it says why not and gives false; on the line right after, it
// hangs up every stopped job's group and continues it, so that none is left
// stopped, and gives true.
bool mayEnd();

}  // namespace mavok::jobs
