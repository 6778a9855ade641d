// Finding a program along the search list and executing it, with the "#!"
// fallback for files the system refuses.
//
// Everything here runs in a freshly forked child, so it calls only
// async-signal-safe functions: no allocation, no stdio, no locks.
#pragma once

#include <string_view>

#include "common/limits.hpp"

namespace mavok {

// Searched when PATH is not set at all.
inline constexpr std::string_view kDefaultSearchList = ".:/bin:/usr/bin:/etc";

// The interpreter's vector holds every vector the parser can produce.
static_assert(kScriptArgs >= kArgSlots + 1);

// The system calls the search makes; tests put recorders in their place.
struct ExecHooks {
  int (*exec)(const char* path, char* const* argv, char* const* envp);
  unsigned (*sleep)(unsigned seconds);
};
extern ExecHooks execHooks;  // execve and sleep

// One composed candidate path. A candidate that would not fit is never cut
// short: `tooLong` is set and `text` is left empty.
struct Candidate {
  char text[kCandidateMax + 1];
  bool tooLong;
};

// Composes the candidate for the element at `pos` of a search list into
// `out`, and returns the position of the following element, or null when
// this element was the last.
const char* nextpath(const char* pos, const char* name, Candidate& out);

// Executes the first candidate that starts. Returns only when none did: -1
// with errno telling why, or 1 when a file was refused as no executable
// format and scriptExec could not start an interpreter for it either.
int pathExec(const char* name, char* const* argv, char* const* envp);

// Runs the interpreter named on the "#!" line of `path`. Returns only when
// the file is no such script or the interpreter cannot be executed, leaving
// errno of the step that failed. A line longer than what is kept of it is no
// script (ENOEXEC): its path is never cut.
void scriptExec(const char* path, char* const* argv, char* const* envp);

}  // namespace mavok
