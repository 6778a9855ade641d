// What an unlucky or hostile session does to the shell: streams closed or
// full, the terminal hung up, descriptors and signals scarce or in storms,
// the working directory gone. The shell goes on, or ends cleanly, and never
// hangs or spins.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/proc.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

using test::PtyShell;
using test::ShellSetup;
namespace proc = test::proc;

// CPU seconds of the reaped children of this test so far.
double childCpu() {
  rusage ru{};
  ::getrusage(RUSAGE_CHILDREN, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void closeFds(std::initializer_list<int> fds) {
  for (int fd : fds) ::close(fd);
}

// Types a line into a shell whose prompt cannot be seen, and waits until the
// shell has read it (its keys and then the line from its pipe) and waits for
// the next key. Nothing is typed ahead, which the editor would drop.
void typeLine(PtyShell& sh, const std::string& line) {
  const long before = proc::reads(sh.pid());
  sh.type(line + "\n");
  if (line == "exit") return;
  ASSERT_TRUE(proc::eventually([&] {
    return proc::reads(sh.pid()) >= before + 2 && proc::readingKeys(sh.pid());
  })) << "the shell did not come back for a key after: "
      << line;
}

TEST(ClosedStreams, TheShellRunsOrEndsAsAtCtrlDAndLeavesTheTerminalAsItFoundIt) {
  enum Then { kEnds, kRuns, kRunsUnseen };  // unseen: its output goes nowhere
  struct Case {
    const char* name;
    std::function<void()> inChild;
    Then then;
  } cases[] = {
      {"<&-", [] { closeFds({0}); }, kEnds},
      {"<&- >&-",
       [] {
         closeFds({0, 1});
       },
       kEnds},
      {"<&- >&- 2>&-",
       [] {
         closeFds({0, 1, 2});
       },
       kEnds},
      {"2>&-", [] { closeFds({2}); }, kRuns},
      {">&-", [] { closeFds({1}); }, kRunsUnseen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyShell sh({.inChild = c.inChild});
    if (c.then != kEnds) {
      // A message and a program; programs get the streams the shell got, so
      // the closed one is closed for them too.
      ASSERT_TRUE(proc::eventually([&] { return proc::readingKeys(sh.pid()); }));
      for (const char* line :
           {"cd nosuch", "test -e /proc/self/fd/1 -a -e /proc/self/fd/2", "echo $status", "exit"})
        typeLine(sh, line);
    }
    const int st = sh.waitExit(5000);
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
    if (c.then == kRuns) {
      EXPECT_NE(sh.output().find("\n1\n"), std::string::npos) << sh.output();
    }
    termios t{};
    ASSERT_EQ(::tcgetattr(sh.master(), &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  }
}

// Standard output on a full device: the prompt and the output are lost, and
// each command that wrote some says so once on standard error.
TEST(FullOutput, EachCommandWhoseOutputIsLostSaysSoOnce) {
  PtyShell sh({.splitStderr = true, .inChild = [] {
                 const int full = ::open("/dev/full", O_WRONLY);
                 ::dup2(full, 1);
                 ::close(full);
               }});
  const std::string lost = "mavok: No space left on device\n";
  struct Case {
    const char* line;
    std::string err;
  } cases[] = {
      {"echo hi", lost},    {"pwd", lost},
      {"set", lost},        {"getenv", lost},
      {"echo", ""},  // writes nothing
      {"cd /", ""},         {"echo a }", lost + "mavok: parse error\n"},
      {"echo again", lost},
  };
  std::string want;
  ASSERT_TRUE(proc::eventually([&] { return proc::readingKeys(sh.pid()); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    typeLine(sh, c.line);
    want += c.err;
    EXPECT_EQ(sh.err(50), want);
  }
  typeLine(sh, "exit");
  const int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(sh.err(50), want + lost) << "the farewell is lost too";
}

// The shell continued (SIGCONT, from `fg` or `kill -CONT`) while its output
// waits for a terminal that reads nothing yet: the write goes on where it
// was, and nothing of the output is lost or reported as lost.
TEST(Continued, WhileOutputWaitsForTheTerminalLosesNothing) {
  ShellSetup setup;
  std::string want;
  for (char c : {'a', 'b', 'c', 'd'}) {
    const std::string name = std::string("BIG_") + c, value(100 << 10, c);
    setup.env.emplace(name, value);
    want += name + "=" + value + "\n";
  }
  PtyShell sh(setup);
  sh.waitPrompt();
  sh.type("getenv\n");
  // Nothing is read from the terminal while the shell is held in its write.
  // A write that has put part of its bytes through ends short at a signal and
  // the stream writes the rest; the next write, which has put nothing
  // through yet, is the one a signal could cut. So the signal comes twice.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(proc::eventually([&] { return proc::writingTo(sh.pid(), 1); }));
    ASSERT_EQ(::kill(sh.pid(), SIGCONT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string out = sh.waitPrompt(20000);
  EXPECT_TRUE(out.find(want) != std::string::npos)
      << "the listing came out cut: " << out.size() << " bytes came, of them "
      << std::count(out.begin(), out.end(), 'd') << " of the last variable's";
  const auto said = out.find("mavok: ");
  EXPECT_EQ(said, std::string::npos) << "a write was reported as failed: " << out.substr(said, 80);
}

// The terminal goes away: at the prompt, or while a program has it. The
// shell ends at once without spinning, and takes the program with it.
TEST(HangUp, EndsTheShellAndItsForegroundProgram) {
  for (const bool duringProgram : {false, true}) {
    SCOPED_TRACE(duringProgram ? "during a program" : "at the prompt");
    const double cpuBefore = childCpu();
    PtyShell sh;
    sh.waitPrompt();
    pid_t program = -1;
    if (duringProgram) {
      sh.type("sleep 30\n");
      ASSERT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).size() == 1; }));
      program = proc::children(sh.pid()).front();
      // Hung up only once the program has the terminal: before, a hang-up
      // finds the shell's own group in the foreground.
      ASSERT_TRUE(proc::eventually([&] { return ::tcgetpgrp(sh.master()) == program; }));
    }
    sh.hangup();
    const int st = sh.waitExit(5000);
    ASSERT_NE(st, -1);
    EXPECT_LT(childCpu() - cpuBefore, 0.5) << "the shell spent its time after the hang-up";
    if (program > 0) {
      EXPECT_TRUE(proc::eventually([&] {
        const char s = proc::state(program);
        return s == '?' || s == 'Z';
      })) << "the program outlived the terminal";
    }
  }
}

// Five descriptors: 0, 1, 2 and the pipe; "/dev/tty" cannot be opened, so the
// terminal stays as it was (line mode, echoing) and the shell works without
// it. Six: the terminal too, and none to spare. Either way the session works
// on, brace arithmetic and its mathematical library included, and programs
// start.
TEST(DescriptorLimit, ASessionThatStartsWorksOnWithFiveOrSix) {
  for (const rlim_t limit : {rlim_t{5}, rlim_t{6}}) {
    SCOPED_TRACE(limit);
    ShellSetup setup{.inChild = [limit] {
      const rlimit rl{limit, limit};
      ::setrlimit(RLIMIT_NOFILE, &rl);
    }};
#ifdef __SANITIZE_ADDRESS__
    // The leak check at the end needs descriptors of its own.
    setup.env["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
    PtyShell sh(setup);
    sh.waitPrompt();
    EXPECT_TRUE(sh.run("echo ok").ends_with("\nok\n$$ "));
    for (int round = 0; round < 2; ++round) {
      const std::string out = sh.run("echo { 7 % 3 } { 2 ^ 10 } { sin 0 } { cos 0 } { 1 + 1 }");
      EXPECT_TRUE(out.ends_with("\n1 1024 0 1 2\n$$ ")) << out;
    }
    sh.run("/bin/false");
    const std::string out = sh.run("echo $status");
    EXPECT_TRUE(out.ends_with("\n1\n$$ ")) << out;
    sh.type("exit\n");
    const int st = sh.waitExit();
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0) << sh.output();
  }
}

// Child signals by the thousand while a line is typed, and background
// programs ending meanwhile: the line comes out as typed and nothing is left
// unreaped.
TEST(ChildSignals, AStormDuringEditingDisturbsNeitherTheLineNorTheReaping) {
  const std::string keys = "echo abc\x1b[D\x1b[DX\x7f\x1b[C\x1b[C def";
  // One key at a time, with and without the storm: the same bytes on screen.
  auto typeAll = [&](PtyShell& sh, int signalsPerKey) {
    for (char k : keys) {
      for (int i = 0; i < signalsPerKey; ++i) ::kill(sh.pid(), SIGCHLD);
      sh.typeKeys(std::string(1, k));
    }
    return sh.run("");
  };
  std::string quiet;
  {
    PtyShell sh;
    sh.waitPrompt();
    quiet = typeAll(sh, 0);
  }
  ASSERT_TRUE(quiet.ends_with("\nabc def\n$$ ")) << quiet;
  PtyShell sh;
  sh.waitPrompt();
  for (int i = 0; i < 8; ++i) sh.run("sleep 0.2 &");
  EXPECT_EQ(typeAll(sh, 250), quiet);
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }))
      << proc::children(sh.pid()).size() << " children left";
  EXPECT_EQ(sh.result("echo next"), "next\n");
}

TEST(WorkingDirectory, RemovedUnderTheShell) {
  PtyShell sh({.splitStderr = true});
  const std::string gone = sh.tmp().mkdir("gone");
  sh.waitPrompt();
  sh.run("cd " + gone);
  std::filesystem::remove(gone);
  EXPECT_EQ(sh.result("pwd"), "");
  EXPECT_EQ(sh.errUntil("\n"), "mavok: No such file or directory\n");
  EXPECT_EQ(sh.result("echo still"), "still\n");
  sh.run("/bin/true");
  EXPECT_EQ(sh.result("echo $status"), "0\n");
  sh.run("cd /");
  EXPECT_EQ(sh.result("pwd"), "/\n");
}

}  // namespace
}  // namespace mavok
