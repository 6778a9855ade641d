// What the command line asks of the shell.
#pragma once

#include <string_view>

namespace mavok {

struct Invocation {
  enum Kind {
    kRun,      // the arguments change nothing: the session begins
    kVersion,  // --version alone
    kHelp,     // --help alone
    kRefused,  // an argument the shell does not take
  };
  Kind kind = kRun;
  std::string_view refused{};  // kRefused: the first argument not taken
};

// Judges the arguments after the program's name. Only "-" followed by one or
// more of the letters i and l is taken, and changes nothing: the shell is
// always interactive, and a login shell is told by the "-" before its name.
// "--version" and "--help" count only alone. Anything else is refused rather
// than ignored, since whoever passed it (`mavok -c command`) expects it to
// be acted on.
Invocation invocation(int argc, const char* const* argv);

// Writes what a kVersion, kHelp or kRefused invocation asks for and returns
// the exit status: 0, or 1 when the answer could not be written; 2 for a
// refused argument, whose message goes to standard error.
int answer(const Invocation& how);

}  // namespace mavok
