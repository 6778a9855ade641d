// Start-up and the command loop, seen from outside: what the shell exports,
// the signal state it runs in, and how it ends.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/session.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"
#include "support/startup_listing.hpp"

namespace mavok {
namespace {

using test::PtyShell;
using test::startupListing;
using test::text;
namespace proc = test::proc;

TEST(Identity, JudgesEachFieldOfTheEntryByItself) {
  char ann[] = "ann", empty[] = "", dir[] = "/home/ann";
  struct Case {
    char* name;
    char* home;
    const char* user;
    const char* expectHome;
  } cases[] = {
      {ann, dir, "ann", "/home/ann"},
      {ann, empty, "ann", "/root"},
      {empty, dir, "root", "/home/ann"},
      {nullptr, nullptr, "root", "/root"},
  };
  for (const Case& c : cases) {
    struct passwd pw {};
    pw.pw_name = c.name;
    pw.pw_dir = c.home;
    Identity id = identity(&pw);
    EXPECT_EQ(id.user, c.user);
    EXPECT_EQ(id.home, c.expectHome);
  }
  Identity none = identity(nullptr);
  EXPECT_EQ(none.user, "root");
  EXPECT_EQ(none.home, "/root");
}

// The environment lines of `getenv` as one string per line.
bool hasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

TEST(Startup, ExportsTheUserDatabaseEntryOverWhatItInherits) {
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string user = pw->pw_name, home = pw->pw_dir;
  PtyShell sh({.env = {{"HOME", "/inherited"}, {"USER", "somebody"}}});
  sh.waitPrompt();
  std::string env = sh.result("getenv");
  EXPECT_TRUE(hasLine(env, "USER=" + user)) << env;
  EXPECT_TRUE(hasLine(env, "HOME=" + home)) << env;
  EXPECT_FALSE(hasLine(env, "HOME=/inherited")) << env;
  EXPECT_EQ(sh.result("set"), startupListing(home));
}

TEST(Startup, AUserIdWithoutAnEntryGetsTheDefaults) {
  if (::geteuid() != 0) GTEST_SKIP() << "dropping to another user ID needs root";
  uid_t uid = 54321;
  while (::getpwuid(uid)) ++uid;
  // The build may lie below a directory that user cannot enter (a checkout
  // in a private home or temporary directory): the shell runs from a copy in
  // a directory open to all.
  test::TempDir bin;
  ASSERT_EQ(::chmod(bin.path().c_str(), 0755), 0);
  const std::string program = bin.path() + "/mavok";
  std::filesystem::copy_file(MAVOK_BINARY, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  PtyShell sh({.env = {{"HOME", "/inherited"}, {"USER", "somebody"}},
               .inChild =
                   [uid] {
                     if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                       ::_exit(122);
                   },
               .program = program});
  sh.waitPrompt();
  std::string env = sh.result("getenv");
  EXPECT_TRUE(hasLine(env, "USER=root")) << env;
  EXPECT_TRUE(hasLine(env, "HOME=/root")) << env;
  EXPECT_EQ(sh.result("set"), startupListing("/root"));
}

constexpr unsigned long long bit(int sig) { return 1ULL << (sig - 1); }

TEST(Startup, RunsWithTheSignalStateProgramsAndTheEditorRelyOn) {
  PtyShell sh;
  sh.waitPrompt();
  EXPECT_EQ(proc::signalMask(sh.pid(), "SigBlk"), bit(SIGTTOU));
  EXPECT_EQ(proc::signalMask(sh.pid(), "SigIgn") & (bit(SIGINT) | bit(SIGQUIT)),
            bit(SIGINT) | bit(SIGQUIT));
  EXPECT_TRUE(proc::signalMask(sh.pid(), "SigCgt") & bit(SIGCHLD));
  EXPECT_FALSE(proc::signalMask(sh.pid(), "SigIgn") & bit(SIGTTOU));
}

TEST(CommandLoop, InterruptAndQuitKeysLeaveTheShellRunning) {
  PtyShell sh;
  sh.waitPrompt();
  sh.type("\x03");
  sh.type("\x1c");
  EXPECT_EQ(sh.result("echo still here"), "still here\n");
  ASSERT_EQ(::waitpid(sh.pid(), nullptr, WNOHANG), 0);
}

TEST(CommandLoop, AnEmptyLineDoesNothing) {
  PtyShell sh;
  sh.waitPrompt();
  EXPECT_EQ(sh.result(""), "");
  EXPECT_EQ(sh.result("echo next"), "next\n");
}

TEST(CommandLoop, EachLineStartsWithNoArgumentsLeftFromTheLastOne) {
  PtyShell sh({.splitStderr = true});
  sh.waitPrompt();
  sh.result("echo left over = x");
  sh.errUntil("parse error");
  EXPECT_EQ(sh.result("echo fresh"), "fresh\n");
}

// The farewell on standard output and nothing after it; whatever follows
// `exit` on the line is never scanned, so it brings no message either.
TEST(Ending, ExitSaysFarewellAndEndsWithZero) {
  for (const char* line : {"exit", "exit # $(y"}) {
    SCOPED_TRACE(line);
    PtyShell sh({.splitStderr = true});
    sh.waitPrompt();
    sh.type(line);
    sh.type("\n");
    sh.readUntil("\n");  // the editor's painting, up to Enter
    int st = sh.waitExit();
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(sh.drain(0), text(msg::kFarewell));
    EXPECT_EQ(sh.err(100), "");
  }
}

TEST(Ending, NoDescriptorForThePipeEndsWithTen) {
  PtyShell sh({.splitStderr = true, .inChild = [] {
                 // Room for the loader's one descriptor at a time, not for
                 // both ends of a pipe.
                 struct rlimit rl {
                   4, 4
                 };
                 ::setrlimit(RLIMIT_NOFILE, &rl);
               }});
  int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 10);
  EXPECT_EQ(sh.err(200), "mavok: Too many open files\n");
  EXPECT_THAT(sh.output(), ::testing::Not(::testing::HasSubstr("$$ ")));
}

}  // namespace
}  // namespace mavok
