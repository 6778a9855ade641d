#include "lang/effects.hpp"

#include <unistd.h>

#include <cstdlib>

namespace mavok {

namespace {
void quit(int code) { std::exit(code); }
Launched noLaunch(const char*, char* const*, char* const*, bool) { return {}; }

// One built-in runs at a time, so one set of kept descriptors serves.
ShellRedirects& kept() {
  static ShellRedirects r;
  return r;
}
}  // namespace

Launched noPipeline(std::span<const Stage>, std::string_view, char* const*, bool) { return {}; }

bool redirectHere(std::span<const Redirect> list) { return kept().apply(list); }

void restoreHere() { kept().undo(); }

Effects effects{quit, ::chdir, noLaunch};

}  // namespace mavok
