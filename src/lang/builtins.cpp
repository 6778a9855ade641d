#include "lang/builtins.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/effects.hpp"

namespace mavok {

namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// Room for the paths of most directories. The C library's own buffer for a
// path of any length would be a page, one more the shell writes at start.
constexpr std::size_t kPathGuess = 256;

// The working directory's path, however long it is; null when it cannot be
// had (a removed directory, a parent without search permission).
std::unique_ptr<char, FreeDeleter> workingDir() {
  std::unique_ptr<char, FreeDeleter> path;
  for (std::size_t size = kPathGuess;; size *= 2) {
    path.reset();
    path.reset(static_cast<char*>(std::malloc(size)));
    if (!path) return nullptr;
    if (::getcwd(path.get(), size)) return path;
    if (errno != ERANGE) return nullptr;
  }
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
  // A path that cannot be had leaves CWD as it was; PWD would then name a
  // directory the shell has left, and goes.
  if (auto path = workingDir()) {
    ::setenv("CWD", path.get(), 1);
    ::setenv("PWD", path.get(), 1);
  } else {
    ::unsetenv("PWD");
  }
}

void docd(const char* target) {
  // "-" is the directory before the last change, and nothing else: a
  // directory of that name is reached as "./-".
  const bool back = std::string_view(target) == "-";
  const char* oldpwd = back ? std::getenv("OLDPWD") : nullptr;
  if (back && !oldpwd) {
    msg::say(io::err, msg::kCannotEnter, target);
    return;
  }
  // Copies: the environment entries are replaced below.
  const std::string dir = back ? oldpwd : target;
  const char* pwd = std::getenv("PWD");
  const std::string before = pwd ? pwd : "";
  if (effects.changeDir(dir.c_str()) != 0) {
    msg::say(io::err, msg::kCannotEnter, dir);
    return;
  }
  if (pwd) ::setenv("OLDPWD", before.c_str(), 1);
  setcwd();
  if (back) {
    io::put(dir);
    io::put('\n');
    msg::sendOutput();
  }
}

void startpwd() {
  // An inherited PWD may keep the name the user reached the directory by
  // (a symbolic link on the way), as long as it still names it.
  const char* pwd = std::getenv("PWD");
  struct stat named = {};
  struct stat here = {};
  if (pwd && pwd[0] == '/' && ::stat(pwd, &named) == 0 && ::stat(".", &here) == 0 &&
      named.st_dev == here.st_dev && named.st_ino == here.st_ino)
    return;
  if (auto path = workingDir()) ::setenv("PWD", path.get(), 1);
  else ::unsetenv("PWD");
}

void doecho(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    io::put(args[static_cast<std::size_t>(i)]);
    io::put(i + 1 < first + count ? ' ' : '\n');
  }
  msg::sendOutput();
}

}  // namespace mavok
