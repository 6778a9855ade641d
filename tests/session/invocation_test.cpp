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

Invocation judge(std::vector<const char*> args) {
  args.insert(args.begin(), "mavok");
  const int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  return invocation(argc, args.data());
}

TEST(Invocation, TakesOnlyIAndLAndAskingForTheVersionOrHelpAlone) {
  const struct Case {
    std::vector<const char*> args;
    Invocation::Kind kind;
    const char* refused;
  } cases[] = {
      {{}, Invocation::kRun, ""},
      {{"-i"}, Invocation::kRun, ""},
      {{"-l"}, Invocation::kRun, ""},
      {{"-il"}, Invocation::kRun, ""},
      {{"-lii"}, Invocation::kRun, ""},
      {{"-l", "-i"}, Invocation::kRun, ""},
      {{"--version"}, Invocation::kVersion, ""},
      {{"--help"}, Invocation::kHelp, ""},
      // What other programs hand a login shell.
      {{"-c", "echo hi"}, Invocation::kRefused, "-c"},
      {{"-i", "-c", "ls"}, Invocation::kRefused, "-c"},
      {{"-s"}, Invocation::kRefused, "-s"},
      {{"script"}, Invocation::kRefused, "script"},
      // Near misses of the letters.
      {{"-"}, Invocation::kRefused, "-"},
      {{"--"}, Invocation::kRefused, "--"},
      {{""}, Invocation::kRefused, ""},
      {{"-ic"}, Invocation::kRefused, "-ic"},
      {{"-I"}, Invocation::kRefused, "-I"},
      {{"--il"}, Invocation::kRefused, "--il"},
      {{"il"}, Invocation::kRefused, "il"},
      {{"-i", "-"}, Invocation::kRefused, "-"},
      // --version and --help count only alone; the first argument not taken
      // is named.
      {{"--version", "-i"}, Invocation::kRefused, "--version"},
      {{"-l", "--help"}, Invocation::kRefused, "--help"},
      {{"--help", "--version"}, Invocation::kRefused, "--help"},
      {{"--versio"}, Invocation::kRefused, "--versio"},
      {{"-version"}, Invocation::kRefused, "-version"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" '") + a + "'";
    const Invocation got = judge(c.args);
    EXPECT_EQ(got.kind, c.kind) << line;
    EXPECT_EQ(got.refused, c.refused) << line;
  }
  // A program may be started with no arguments at all, not even its name.
  const char* none[] = {nullptr};
  EXPECT_EQ(invocation(0, none).kind, Invocation::kRun);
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
      {{"-c", "echo hi"}, "", text(msg::kArgumentRefused, "-c"), 2},
      {{"-i", "--version"}, "", text(msg::kArgumentRefused, "--version"), 2},
      {{"script"}, "", text(msg::kArgumentRefused, "script"), 2},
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
