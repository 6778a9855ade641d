// Feeds arbitrary bytes through the command language: the scanner, word
// substitution, the parser and every rule action, brace arithmetic and the
// variable commands included.
//
// One input is a short session: its bytes are split at NUL into lines, and
// each line is run as the command loop runs it, through a pipe like the
// session's. The editor never hands a NUL
// to the loop, which writes the line with strlen, so splitting there loses
// nothing a user could type. State that outlives a line (the variables)
// carries from one line to the next within an input and is reset between
// inputs, so that every crash reproduces from its input alone.
// Lines from the editor are short; an input may hold far longer ones, since
// the shell must not fail on any line however it got there.
//
// What would leave the process is stubbed: `exit` ends the parse with an
// exception and the session with it (the rest of the input is not run), `cd`
// changes nothing, and an external command only has its argument vector
// checked. The environment is rebuilt from a small fixed set for every input,
// so `setenv` cannot make it grow from one input to the next.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/redirect.hpp"
#include "common/stage.hpp"
#include "lang/args.hpp"
#include "lang/arith.hpp"
#include "lang/effects.hpp"
#include "lang/line.hpp"
#include "lang/runline.hpp"
#include "vars/vars.hpp"

namespace {

using namespace mavok;

// Far beyond any line the editor delivers (127 characters), and still small
// enough that a slow input shows up as a timeout rather than as a long run.
constexpr std::size_t kMaxInput = 4096;

bool sessionEnded = false;

// A broken invariant is a finding like any crash: say which, then abort.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "line_fuzzer: %s\n", what);
  std::abort();
}

// Ending the session never returns; the stand-in leaves the parse this way.
struct SessionEnded {};
void endSession(int) { throw SessionEnded{}; }

// Success for some paths and failure for others, so that both the message and
// the CWD export run; the working directory itself never changes.
int changeDir(const char* path) { return std::strlen(path) % 2 == 0 ? 0 : -1; }

// The argument vector must be what a real launch would hand to execve: the
// name in slot 0, argn readable strings, then the null.
Launched launch(const char* name, char* const* argv, char* const*, bool background) {
  require(name && argv[0] == name, "launch: the name is not slot 0");
  require(argn >= 1 && argn < kArgSlots && argv[argn] == nullptr,
          "launch: the vector is not ended by a null");
  require(background == (fone != 0), "launch: the background flag is not fone");
  std::size_t total = 0;
  for (int i = 0; i < argn; ++i) {
    require(argv[i] != nullptr, "launch: a null before the end of the vector");
    total += std::strlen(argv[i]);
  }
  return {static_cast<pid_t>(total % 2), static_cast<pid_t>(total % 2)};
}

// A fuzzed line names any file: its redirections are checked, never made.
// One list of two fails, so that both paths run.
void checkRedirects(std::span<const Redirect> list) {
  for (const Redirect& r : list) {
    require(r.fd >= 0 && r.fd < kNamedFds, "redirect: a descriptor no digit names");
    require(r.target != nullptr, "redirect: no target");
    require(r.kind != RedirectKind::copy ||
                (r.target[0] >= '0' && r.target[0] <= '9' && r.target[1] == '\0'),
            "redirect: a copy of no single digit");
  }
}
bool redirect(std::span<const Redirect> list) {
  checkRedirects(list);
  return list.size() % 2 == 0;
}
void restore() {}

// Every stage is a program with its vector ended by a null within the
// slots, or a built-in; none is run.
Launched pipeline(std::span<const Stage> stages, std::string_view, char* const*, bool) {
  require(!stages.empty(), "pipeline: no stage");
  for (const Stage& stage : stages) {
    checkRedirects(stage.redirects);
    require(stage.argv || stage.builtin, "pipeline: a stage that is nothing");
    if (!stage.argv) continue;
    int n = 0;
    while (n < kArgSlots && stage.argv[n]) ++n;
    require(n >= 1 && n < kArgSlots, "pipeline: a vector without its name or its null");
  }
  return {1, 1};
}

// Values that exercise the bounds of substitution: a reference to itself, a
// '$' brought in by a value, a value split at its first '=', and one that
// makes any word longer than a pass may be.
void resetWorld() {
  ::clearenv();
  ::setenv("HOME", "/home/fuzz", 1);
  ::setenv("PATH", "/bin:/usr/bin", 1);
  ::setenv("USER", "fuzz", 1);
  ::setenv("X", "a=b", 1);
  ::setenv("A", "a$", 1);
  ::setenv("LOOP", "$(LOOP)", 1);

  vars.clear();
  initvars("/home/fuzz");
  setvar("self", "x$(self)");
  setvar("ping", "$(pong)");
  setvar("pong", "$(ping)");
  setvar("long", std::string_view(
                     "0123456789012345678901234567890123456789012345678901234567890123456789"));
}

// Made at initialisation, when the process has descriptors to spare.
std::optional<LinePipe> linePipe;

void runLine(const std::uint8_t* data, std::size_t size) {
  int result = 0;
  try {
    result = linePipe->run(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const SessionEnded&) {
    sessionEnded = true;
  }

  require(result >= 0 && result <= 2, "yyparse: a result other than 0, 1 or 2");
  require(argn >= 0 && argn < kArgSlots, "argn out of its slots");
  require(fone == 0 || fone == 1, "fone neither 0 nor 1");
  require(sp >= 0 && sp <= kStackSize, "sp out of the stack");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::FILE* sink = std::fopen("/dev/null", "we");
  if (!sink) std::abort();
  io::out = sink;
  io::err = sink;
  effects.endSession = endSession;
  effects.changeDir = changeDir;
  effects.launch = launch;
  effects.pipeline = pipeline;
  effects.redirect = redirect;
  effects.restore = restore;
  linePipe.emplace();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;  // not added to the corpus
  resetWorld();
  sessionEnded = false;
  const std::uint8_t* end = data + size;
  for (const std::uint8_t* at = data; !sessionEnded;) {
    const auto left = static_cast<std::size_t>(end - at);
    const auto* nul = left ? static_cast<const std::uint8_t*>(std::memchr(at, 0, left)) : nullptr;
    const std::uint8_t* stop = nul ? nul : end;
    runLine(at, static_cast<std::size_t>(stop - at));
    if (!nul) break;
    at = nul + 1;
  }
  lineState.reset();
  return 0;
}
