// Start-up and the command loop.
#pragma once

#include <string>
#include <string_view>

struct passwd;

namespace mavok {

class LineSource;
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
// Runs one line after another until the lines end, and gives the exit
// status. At the terminal that is 0, and every line runs; elsewhere it is
// the value of `status`, or 2 as soon as a line is refused. `name` is the
// lines' own, for a file that holds no text.
int commandloop(LineSource& lines, std::string_view name);
// The session the invocation asks for, from start-up to its exit status:
// the editor's lines when standard input is a terminal and nothing else is
// named, and otherwise the lines of the string, the file or standard input,
// without job control.
int session(const Invocation& how);

}  // namespace mavok
