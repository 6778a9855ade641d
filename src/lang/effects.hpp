// What the command language does to the world outside the parser.
//
// The shell fills these at start-up; tests and the fuzz target put harmless
// stand-ins in their place.
#pragma once

#include "common/launched.hpp"

namespace mavok {

inline bool mayAlwaysEnd() { return true; }

struct Effects {
  // Ends the session with `code`; never returns. A stand-in that must go on
  // ends the parse by throwing, and whoever called yyparse catches it.
  void (*endSession)(int code);
  int (*changeDir)(const char* path);
  // Runs an external command; argv is null-terminated. Gives the process and
  // group it made.
  Launched (*launch)(const char* name, char* const* argv, char* const* envp, bool background);
  // Whether `exit` may end the session now; when not, it has said why, and
  // the command does nothing more.
  bool (*mayEnd)() = mayAlwaysEnd;
};

extern Effects effects;

}  // namespace mavok
