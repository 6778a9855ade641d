// What the command language does to the world outside the parser.
//
// The shell fills these at start-up; tests and the fuzz target put harmless
// stand-ins in their place.
#pragma once

namespace mavok {

struct Effects {
  // Ends the session with `code` (the shell never returns from it). When it
  // does return, the parse of the line ends there.
  void (*endSession)(int code);
  int (*changeDir)(const char* path);
  // Runs an external command; argv is null-terminated.
  int (*launch)(const char* name, char* const* argv, char* const* envp, bool background);
};

extern Effects effects;

}  // namespace mavok
