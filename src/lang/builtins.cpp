#include "lang/builtins.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/effects.hpp"

namespace mavok {

namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The working directory's path, however long it is; null when it cannot be
// had (a removed directory, a parent without search permission).
std::unique_ptr<char, FreeDeleter> workingDir() {
  return std::unique_ptr<char, FreeDeleter>(::getcwd(nullptr, 0));
}

}  // namespace

void doexit() {
  if (!effects.mayEnd()) return;
  msg::say(io::out, msg::kFarewell);
  msg::sendOutput();
  effects.endSession(0);
}

void dopwd() {
  auto path = workingDir();
  if (!path) {
    msg::say(io::err, msg::kSystemError, std::strerror(errno));
    return;
  }
  io::put(path.get());
  io::put('\n');
  msg::sendOutput();
}

void setcwd() {
  // A path that cannot be had leaves CWD as it was.
  if (auto path = workingDir()) ::setenv("CWD", path.get(), 1);
}

void docd(const char* target) {
  if (effects.changeDir(target) != 0) {
    msg::say(io::err, msg::kCannotEnter, target);
    return;
  }
  setcwd();
}

void doecho(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    io::put(args[static_cast<std::size_t>(i)]);
    io::put(i + 1 < first + count ? ' ' : '\n');
  }
  msg::sendOutput();
}

}  // namespace mavok
