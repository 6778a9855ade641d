// Start-up and the command loop.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "common/messages.hpp"
#include "common/terminal.hpp"
#include "exec/jobcontrol.hpp"
#include "lang/line.hpp"
#include "lang/runline.hpp"
#include "session/lines.hpp"
#include "session/memory.hpp"

struct passwd;

namespace mavok {

struct Invocation;

struct Identity {
  std::string user;
  std::string home;
};

// The user name and home directory a session exports, from the user database
// entry (or none): each field that is missing or empty falls back by itself
// to "root" and "/root".
Identity identity(const struct passwd* pw);

// Puts "/dev/null" in place of a closed standard stream and makes standard
// output fully buffered. Before anything else.
void standardStreams();
// Exports USER and HOME, creates the start-up variables, sets up signals:
// those of the terminal's prompt, or with no job control those of a program.
void startup();
// The variables that lines from a string or a file know their name and
// arguments by: 0, then 1, 2, ..., and their number, argc.
void arguments(std::string_view name, const char* const* args, int count);

// Exit statuses of lines nobody types, beside `status` at their end.
inline constexpr int kRefusedLine = 2;         // a line that was not run as it stands
inline constexpr int kNotAScript = 126;        // a file that holds no text
inline constexpr int kCannotOpenStatus = 127;  // a file that cannot be read

// The lines' end: the value of `status`, 0 unless a program ran.
int endStatus();

// Runs the lines of `lines` to their end and gives the exit status: at the
// terminal 0, every line run; elsewhere the value of `status`, or 2 as soon
// as a line is refused. Made for each kind of source, so that a line is
// asked for with a plain call. `name` is the lines' own, for a file that
// holds no text.
template <LineSource Lines>
int commandloop(Lines& lines, std::string_view name) {
  LinePipe pipe;
  // Each command that writes sends its output when it is done; what the
  // editor painted leaves with the next prompt.
  for (;;) {
    // A line that ran short of memory gave the reserve back; the heap may
    // have room again.
    memory::rearm();
    // What the prompt does for the jobs, each line does where there is none:
    // no program that ended in the background stays a zombie.
    if (!jobControl) jobs::beforePrompt();
    const SourceLine line = lines.next();
    switch (line.kind) {
      case SourceLine::kText: break;
      // At the terminal the end is the user's choice; elsewhere the lines
      // end with what the last program said.
      case SourceLine::kEnd: return jobControl ? 0 : endStatus();
      case SourceLine::kTooLong:
        msg::say(io::err, msg::kLineTooLong, std::to_string(line.length));
        return kRefusedLine;
      case SourceLine::kNotText: msg::say(io::err, msg::kNotAProgram, name); return kNotAScript;
      case SourceLine::kFailed:
        msg::say(io::err, msg::kSystemError, std::strerror(line.error));
        return kRefusedLine;
    }
    const int parsed = pipe.run(line.text);
    // Lines nobody watches go no further than one that was not run as it
    // stands: what comes after it may rely on it.
    if (!jobControl && (parsed != 0 || lineState.unknownSeen)) return kRefusedLine;
  }
}

// The session the invocation asks for, from start-up to its exit status:
// the editor's lines when standard input is a terminal and nothing else is
// named, and otherwise the lines of the string, the file or standard input,
// without job control (commandloop).
int session(const Invocation& how);

}  // namespace mavok
