#include "lang/effects.hpp"

#include <unistd.h>

#include <cstdlib>

namespace mavok {

namespace {
void quit(int code) { std::exit(code); }
int noLaunch(const char*, char* const*, char* const*, bool) { return -1; }
}  // namespace

Effects effects{quit, ::chdir, noLaunch};

}  // namespace mavok
