#include "lang_testkit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "common/io.hpp"
#include "lang/line.hpp"
#include "lang/runline.hpp"
#include "lang/scanner.hpp"
#include "support/capture.hpp"
#include "vars/vars.hpp"

namespace mavok::test {

LineInput::LineInput(std::string_view line) {
  int fd[2];
  EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0);
  // A pipe holds 64 KiB; every test line is far shorter, and the write end
  // must be closed before the scanner reads, as in the command loop.
  EXPECT_LT(line.size(), 65536U);
  EXPECT_EQ(::write(fd[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd[1]);
  yyin = ::fdopen(fd[0], "r");
  EXPECT_NE(yyin, nullptr);
}

LineInput::~LineInput() {
  std::fclose(yyin);
  yyin = nullptr;
}

namespace {

// Ending the session never returns; the stand-in leaves the parse this way.
struct SessionEnded {};

void endStandIn(int code) {
  std::fprintf(io::out, "<end %d>", code);
  throw SessionEnded{};
}

int chdirStandIn(const char* path) {
  std::fprintf(io::out, "<cd %s>", path);
  return ::chdir(path);
}

// A stand-in program named "false" fails, every other succeeds. The launch
// says it made a child, so that the parser reads `status`.
Launched statusOf(const char* name) {
  setvar("status", std::string_view(name) == "false" ? "1" : "0");
  return {.pid = 1, .group = 1};
}

Launched launchStandIn(const char* name, char* const* argv, char* const*, bool background) {
  std::fprintf(io::out, "<run %s", name);
  for (char* const* a = argv + 1; *a; ++a) std::fprintf(io::out, " %s", *a);
  std::fputs(background ? " &>" : ">", io::out);
  return background ? Launched{.pid = 1, .group = 1} : statusOf(name);
}

Launched pipelineStandIn(std::span<const Stage> stages, std::string_view text, char* const*,
                         bool background) {
  std::fprintf(io::out, "<job %.*s%s>", static_cast<int>(text.size()), text.data(),
               background ? " &" : "");
  if (background) return {.pid = 1, .group = 1};
  return statusOf(stages.back().argv ? stages.back().argv[0] : "");
}

}  // namespace

int parseLine(std::string_view line) {
  // The pipe holds 64 KiB; every test line is far shorter.
  EXPECT_LT(line.size(), 65536U);
  static LinePipe pipe;
  try {
    return pipe.run(line);
  } catch (const SessionEnded&) {
    return 0;
  }
}

void installStandIns() {
  effects = Effects{endStandIn, chdirStandIn, launchStandIn};
  effects.pipeline = pipelineStandIn;
}

void LangTest::SetUp() {
  savedCwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(savedCwd_, 0);
  for (std::size_t i = 0; i < kKeptVars.size(); ++i)
    if (const char* v = std::getenv(kKeptVars[i])) savedVars_[i] = v;
  home_ = dir_.mkdir("home");
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  ::setenv("HOME", home_.c_str(), 1);
  for (const char* name : {"CWD", "PWD", "OLDPWD"}) ::unsetenv(name);

  vars.clear();
  initvars(home_);
  savedEffects_ = effects;
  installStandIns();
}

void LangTest::TearDown() {
  lineState.reset();
  effects = savedEffects_;
  vars.clear();
  for (std::size_t i = 0; i < kKeptVars.size(); ++i) {
    if (savedVars_[i]) ::setenv(kKeptVars[i], savedVars_[i]->c_str(), 1);
    else ::unsetenv(kKeptVars[i]);
  }
  EXPECT_EQ(::fchdir(savedCwd_), 0);
  ::close(savedCwd_);
}

std::string LangTest::run(std::string_view line) {
  Capture capture;
  rc_ = parseLine(line);
  return capture.out();
}

void LangTest::runApart(std::string_view line, std::string& out, std::string& err) {
  Capture capture(false);
  rc_ = parseLine(line);
  out = capture.out();
  err = capture.err();
}

void LangTest::check(const LineCase& c) {
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(run(c.line), c.happens) << c.line;
  EXPECT_EQ(rc_, c.rc) << c.line;
}

}  // namespace mavok::test
