// The command line: which arguments the shell takes, and what the real
// binary does with the others before it reads a line.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "session/invocation.hpp"
#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

using test::PtyShell;
using test::text;

// The invocation points into the arguments, which live beside it.
struct Judged {
  std::vector<const char*> argv;
  Invocation how;
};

Judged judge(std::vector<const char*> args) {
  args.insert(args.begin(), "mavok");
  const int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  Judged judged{std::move(args), {}};
  judged.how = invocation(argc, judged.argv.data());
  return judged;
}

std::vector<std::string> positional(const Invocation& how) {
  return {how.args, how.args + how.argCount};
}

TEST(Invocation, TakesOptionsThenAStringOrAFileWithTheirArguments) {
  using I = Invocation;
  const struct Case {
    std::vector<const char*> args;
    I::Kind kind;
    I::Source from;
    const char* text;  // the string or the file; the refused argument
    const char* name;
    std::vector<std::string> positional;
  } cases[] = {
      {{}, I::kRun, I::kStandardInput, "", "", {}},
      {{"-i"}, I::kRun, I::kStandardInput, "", "", {}},
      {{"-il"}, I::kRun, I::kStandardInput, "", "", {}},
      {{"-l", "-i"}, I::kRun, I::kStandardInput, "", "", {}},
      {{"--version"}, I::kVersion, I::kStandardInput, "", "", {}},
      {{"--help"}, I::kHelp, I::kStandardInput, "", "", {}},
      // What ssh, su, sudo and script hand a login shell.
      {{"-c", "echo hi"}, I::kRun, I::kString, "echo hi", "mavok", {}},
      {{"-lc", "ls"}, I::kRun, I::kString, "ls", "mavok", {}},
      {{"-i", "-c", "ls", "me"}, I::kRun, I::kString, "ls", "me", {}},
      // After the string everything is the lines' own, options too.
      {{"-c", "x", "-i", "-c", "--help", ""}, I::kRun, I::kString, "x", "-i", {"-c", "--help", ""}},
      {{"-c", ""}, I::kRun, I::kString, "", "mavok", {}},
      {{"-c"}, I::kNoString, I::kStandardInput, "", "", {}},
      {{"-l", "-c"}, I::kNoString, I::kStandardInput, "", "", {}},
      // A file, and its arguments, options among them.
      {{"script"}, I::kRun, I::kFile, "script", "script", {}},
      {{"-l", "./s", "a", "-c", "b"}, I::kRun, I::kFile, "./s", "./s", {"a", "-c", "b"}},
      {{""}, I::kRun, I::kFile, "", "", {}},
      // Options not taken, before any file or string.
      {{"-s"}, I::kRefused, I::kStandardInput, "-s", "", {}},
      {{"-"}, I::kRefused, I::kStandardInput, "-", "", {}},
      {{"--"}, I::kRefused, I::kStandardInput, "--", "", {}},
      {{"-I"}, I::kRefused, I::kStandardInput, "-I", "", {}},
      {{"--il"}, I::kRefused, I::kStandardInput, "--il", "", {}},
      {{"-i", "-"}, I::kRefused, I::kStandardInput, "-", "", {}},
      {{"-x", "-c", "ls"}, I::kRefused, I::kStandardInput, "-x", "", {}},
      // --version and --help count only alone; the first argument not taken
      // is named.
      {{"--version", "-i"}, I::kRefused, I::kStandardInput, "--version", "", {}},
      {{"-l", "--help"}, I::kRefused, I::kStandardInput, "--help", "", {}},
      {{"--help", "--version"}, I::kRefused, I::kStandardInput, "--help", "", {}},
      {{"-version"}, I::kRefused, I::kStandardInput, "-version", "", {}},
      {{"--versio"}, I::kRefused, I::kStandardInput, "--versio", "", {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" '") + a + "'";
    const Judged judged = judge(c.args);
    const Invocation& got = judged.how;
    EXPECT_EQ(got.kind, c.kind) << line;
    EXPECT_EQ(got.from, c.from) << line;
    EXPECT_EQ(got.kind == I::kRefused ? got.refused : got.text, c.text) << line;
    EXPECT_EQ(got.name, c.name) << line;
    EXPECT_EQ(positional(got), c.positional) << line;
  }
  // A program may be started with no arguments at all, not even its name.
  const char* none[] = {nullptr};
  const Invocation bare = invocation(0, none);
  EXPECT_EQ(bare.kind, I::kRun);
  EXPECT_EQ(bare.from, I::kStandardInput);
  EXPECT_EQ(bare.argCount, 0);
}

// The real binary, started with the arguments in a terminal, its standard
// error apart.
TEST(Invocation, TheShellAnswersBeforeItReadsALine) {
  const std::string version = "mavok " MAVOK_VERSION "\n";
  const struct Case {
    std::vector<std::string> args;
    std::string out;  // what reaches the terminal
    std::string err;
    int status;
  } cases[] = {
      {{"-s"}, "", text(msg::kArgumentRefused, "-s"), 2},
      {{"-i", "--version"}, "", text(msg::kArgumentRefused, "--version"), 2},
      {{"-c"}, "", text(msg::kNoCommandString), 2},
      {{"--version"}, version, "", 0},
      {{"--help"}, text(msg::kUsage), "", 0},
  };
  for (const Case& c : cases) {
    PtyShell sh({.splitStderr = true, .args = c.args});
    const int status = sh.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << c.args[0];
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[0];
    EXPECT_EQ(sh.output(), c.out) << c.args[0];
    EXPECT_EQ(sh.err(), c.err) << c.args[0];
  }
}

TEST(Invocation, TheLettersIAndLChangeNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-i"}, {"-l"}, {"-il"}, {"-l", "-i"}}) {
    PtyShell sh({.args = args});
    sh.waitPrompt();
    EXPECT_EQ(sh.result("echo ok"), "ok\n") << args[0];
    sh.type("exit\n");
    const int status = sh.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0];
  }
}

// An answer that cannot be written is no success.
TEST(Invocation, AVersionThatCannotBeWrittenFails) {
  PtyShell sh({.splitStderr = true,
               .inChild = [] { ::dup2(::open("/dev/full", O_WRONLY | O_CLOEXEC), 1); },
               .args = {"--version"}});
  const int status = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(sh.err(), text(msg::kSystemError, std::strerror(ENOSPC)));
}

}  // namespace
}  // namespace mavok
