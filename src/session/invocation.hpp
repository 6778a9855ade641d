// What the command line asks of the shell.
#pragma once

#include <string_view>

namespace mavok {

struct Invocation {
  enum Kind {
    kRun,       // a session begins
    kVersion,   // --version alone
    kHelp,      // --help alone
    kRefused,   // an argument the shell does not take
    kNoString,  // -c with nothing after it
  };
  // Where a kRun session takes its lines from.
  enum Source {
    kStandardInput,  // the editor at the terminal, or else what standard input holds
    kString,         // -c STRING
    kFile,           // FILE
  };
  Kind kind = kRun;
  std::string_view refused{};  // kRefused: the first argument not taken
  Source from = kStandardInput;
  std::string_view text{};  // kString: the lines; kFile: the file's name
  // kString and kFile: the name the lines know themselves by (variable 0),
  // and the arguments they are given (1, 2, ...).
  std::string_view name{};
  const char* const* args = nullptr;
  int argCount = 0;
};

// Judges the arguments after the program's name. First come options: "-"
// followed by one or more of the letters i, l and c. The letters i and l
// change nothing: a login shell is told by the "-" before its name, and
// whether the shell edits lines is told by where they come from. With c the
// next argument holds the lines, the one after it their name, and the rest
// their arguments. Without c, the first argument after the options names a
// file of lines, and the rest are their arguments. "--version" and "--help"
// count only alone. An option not taken is refused rather than ignored,
// since whoever passed it expects it to be acted on.
Invocation invocation(int argc, const char* const* argv);

// Writes what a kVersion, kHelp, kRefused or kNoString invocation asks for
// and returns the exit status: 0, or 1 when the answer could not be
// written; 2 for a refused argument or a missing string, whose message goes
// to standard error.
int answer(const Invocation& how);

}  // namespace mavok
