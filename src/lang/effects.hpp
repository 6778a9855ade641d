// What the command language does to the world outside the parser.
//
// The shell fills these at start-up; tests and the fuzz target put harmless
// stand-ins in their place.
#pragma once

#include <span>
#include <string_view>

#include "common/launched.hpp"
#include "common/redirect.hpp"
#include "common/stage.hpp"

namespace mavok {

inline bool mayAlwaysEnd() { return true; }
Launched noPipeline(std::span<const Stage>, std::string_view, char* const*, bool);
bool redirectHere(std::span<const Redirect> list);
void restoreHere();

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
  // Runs a pipeline, or a program with redirections, as one job: each stage
  // in a child of its own. `text` is the command as jobs shows it.
  Launched (*pipeline)(std::span<const Stage> stages, std::string_view text, char* const* envp,
                       bool background) = noPipeline;
  // The redirections of a built-in, made in the shell before it runs (false
  // when one failed, with its message) and undone after it.
  bool (*redirect)(std::span<const Redirect> list) = redirectHere;
  void (*restore)() = restoreHere;
};

extern Effects effects;

}  // namespace mavok
