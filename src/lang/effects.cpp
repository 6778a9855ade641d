/*
 * Supplies the default effects: exit and chdir are real, but a launch runs nothing.
 */
#include "lang/effects.hpp"

#include <unistd.h>

#include <cstdlib>

namespace mavok {

namespace {
void quit(int code) { std::exit(code); }
Launched noLaunch(const char*, char* const*, char* const*, bool) { return {}; }
}  // namespace

Effects effects{quit, ::chdir, noLaunch};

}  // namespace mavok
