// Finding a program along the search list and executing it, with the "#!"
// fallback for files the system refuses.
//
// Everything here runs in the child of a launch, a copy of the shell whose
// allocator and stdio may be in any state, so it calls only async-signal-safe
// functions: no allocation, no stdio, no locks.
#pragma once

#include <string_view>

#include "common/charset.hpp"
#include "common/letters.hpp"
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

// Whether `a`, `b` and `ascii` more ASCII bytes make a candidate the buffer
// takes: at most kCandidateMax characters, a letter of several bytes
// counted once, as in the line that named it. It only counts, so it is safe
// between fork and exec.
inline bool fitsCandidate(std::string_view a, std::string_view b, std::size_t ascii = 0) {
  const std::size_t bytes = a.size() + b.size() + ascii;
  if (bytes <= static_cast<std::size_t>(kCandidateMax)) return true;
  if (bytes > static_cast<std::size_t>(kCandidateBytes)) return false;
  return characters(a, msg::charset) + characters(b, msg::charset) + ascii <=
         static_cast<std::size_t>(kCandidateMax);
}

// One composed candidate path. A candidate that would not fit is never cut
// short: `tooLong` is set and `text` is left empty.
struct Candidate {
  char text[kCandidateBytes + 1];
  bool tooLong;
};

// Composes the candidate for the element at `pos` of a search list into
// `out`, and returns the position of the following element, or null when
// this element was the last.
const char* nextpath(const char* pos, const char* name, Candidate& out);

// Where one search stands: the candidate at hand, the rest of the list, and
// what the failures so far add up to. Plain data: the shell begins it, and
// its child, a copy, finishes it.
struct Search {
  enum class Stop {
    none,      // still going, or a candidate started
    failed,    // the list is exhausted or a failure ended it: `error` says why
    busy,      // the candidate at hand is busy: wait, then execute it again
    noFormat,  // the candidate at hand was refused as no executable format
  };
  const char* next;  // the element after the candidate, or null
  Candidate candidate;
  int delay;    // shared by every candidate, so busy failures add up
  bool denied;  // a candidate failed with EACCES
  Stop stop;
  int error;
};

// Takes the search list of the environment at this moment and composes the
// first candidate.
void beginSearch(Search& s, const char* name);

// Executes each candidate once, from the one at hand on, and returns when
// none started: at a busy or refused candidate (which stays at hand), or
// with the search failed. It never waits and never reads a file.
void tryEach(Search& s, const char* name, char* const* argv, char* const* envp);

// Goes on with a search from where it stands, with the busy file's waits and
// retries and the "#!" fallback, until a candidate starts. Returns only when
// none did: -1 with errno telling why, or 1 when a file was refused as no
// executable format and scriptExec could not start an interpreter for it
// either.
int finishSearch(Search& s, const char* name, char* const* argv, char* const* envp);

// Runs the interpreter named on the "#!" line of `path`. Returns only when
// the file is no such script or the interpreter cannot be executed, leaving
// errno of the step that failed. A line longer than what is kept of it is no
// script (ENOEXEC): its path is never cut.
void scriptExec(const char* path, char* const* argv, char* const* envp);

}  // namespace mavok
