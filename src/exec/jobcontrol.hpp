// Job control: programs started with "&" or stopped in the foreground kept
// as jobs (table.hpp) from what the reaper and the launch report
// (children.hpp); the commands `jobs`, `fg` and `bg`; the report of a stop;
// the rule for leaving while a job is stopped.
//
// Everything here runs in the main flow. The reaper only keeps what it
// collects; the table takes that in, with SIGCHLD held, before it is read.
#pragma once

#include <string_view>

#include "common/launched.hpp"

namespace mavok::jobs {

// After a launch: a program started in the background, or one that stopped
// in the foreground, becomes a job, its command the launch's arguments
// joined. A stopped one keeps the terminal's attributes as it left them,
// and the next prompt reports it.
void launched(Launched child, bool background);

// What `fg` asks of the line editor: the terminal and the mask given back
// as the user had them, before anything else, so that the job gets them so;
// and, once there is a job to bring, word that a program runs in the
// foreground.
struct Editor {
  void (*leaveTerminal)();
  void (*foregroundRan)();
};

// Whether `name`, the first word of an external command, is one of the job
// commands (common/commands.hpp); and runs it with its arguments (`argv`
// null-terminated; past the first argument nothing is looked at). The
// commands need no memory.
bool isCommand(std::string_view name);
void command(char* const* argv, Editor editor);

// Just before each prompt: the report of a program that stopped in the
// foreground since the last one. Counts the lines for the rule of leaving.
void beforePrompt();

// Whether the shell may end at `exit` or Ctrl-D. While a job is stopped, the
// first time it says why not and gives false; on the line right after, it
// hangs up every stopped job's group and continues it, so that none is left
// stopped, and gives true.
bool mayEnd();

}  // namespace mavok::jobs
