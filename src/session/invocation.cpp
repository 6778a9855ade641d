/*
 * Turns the argument vector into an Invocation, then answers those that start no session. The
 * first function only judges and writes nothing; the second prints by kind and picks the exit
 * status. The result's views point into argv, which must outlive it.
 */
#include "session/invocation.hpp"

#include <cstring>

#include "common/io.hpp"
#include "common/messages.hpp"

namespace mavok {

namespace {

bool isOption(std::string_view arg) {
  return arg.size() >= 2 && arg[0] == '-' &&
         arg.find_first_not_of("ilc", 1) == std::string_view::npos;
}

}  // namespace

Invocation invocation(int argc, const char* const* argv) {
  if (argc == 2) {
    const std::string_view only = argv[1];
    if (only == "--version") return {Invocation::kVersion};
    if (only == "--help") return {Invocation::kHelp};
  }
  int i = 1;
  bool fromString = false;
  // Options may follow -c: in "-c -l ls" the loop stops at i = 3 and ls is the string. A lone "-"
  // is refused; an empty argument ends the options.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!isOption(argv[i])) return {Invocation::kRefused, argv[i]};
    if (std::strchr(argv[i], 'c')) fromString = true;
  }
  Invocation how;
  if (fromString) {
    if (i == argc) return {Invocation::kNoString};
    how.from = Invocation::kString;
    how.text = argv[i++];
    how.name = i < argc ? argv[i++] : "mavok";
  } else if (i < argc) {
    how.from = Invocation::kFile;
    how.text = how.name = argv[i++];
  }
  how.args = argv + i;
  // With argc 0, i is still 1 and the plain difference would be -1.
  how.argCount = i < argc ? argc - i : 0;
  return how;
}

int answer(const Invocation& how) {
  switch (how.kind) {
    case Invocation::kRun: return 0;
    case Invocation::kRefused: msg::say(io::err, msg::kArgumentRefused, how.refused); return 2;
    case Invocation::kNoString: msg::say(io::err, msg::kNoCommandString); return 2;
    // MAVOK_VERSION is the project's version, passed in by the build.
    case Invocation::kVersion: msg::put(msg::kVersion, MAVOK_VERSION); break;
    case Invocation::kHelp: msg::put(msg::kUsage); break;
  }
  // A write may fail only at the flush, so the failure is asked for after it.
  io::flush();
  if (const int e = io::takeFailure()) {
    msg::say(io::err, msg::kSystemError, std::strerror(e));
    return 1;
  }
  return 0;
}

}  // namespace mavok
