// External programs started by the real shell in a pseudo-terminal: what
// the search finds, what the program receives, what `status` says after it,
// and what the shell keeps (descriptors, children) when launches pile up.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/signals.hpp"
#include "probe_folder.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"
#include "support/screen.hpp"

namespace mavok {
namespace {

namespace fs = std::filesystem;
using test::kParseErr;
using test::PtyShell;
using test::ShellSetup;
using test::text;
using ::testing::HasSubstr;
namespace proc = test::proc;

// The blocked, ignored and caught signals of a process, as /proc shows them.
// A process still running the shell's code built with the sanitizers also
// has their fault handlers, which are none of the shell's.
std::string signalsOf(pid_t pid) {
  unsigned long long caught = proc::signalMask(pid, "SigCgt");
#if defined(__SANITIZE_ADDRESS__)
  for (int s : {SIGSEGV, SIGBUS, SIGFPE}) caught &= ~(1ULL << (s - 1));
#endif
  char text[96];
  std::snprintf(text, sizeof text, "SigBlk:\t%016llx\nSigIgn:\t%016llx\nSigCgt:\t%016llx\n",
                proc::signalMask(pid, "SigBlk"), proc::signalMask(pid, "SigIgn"), caught);
  return text;
}

constexpr std::string_view kProgramSignals =
    "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\nSigCgt:\t0000000000000000\n";

std::string script(std::string_view says) { return "#!/bin/sh\necho " + std::string(says) + "\n"; }

class Launch : public test::ProbeFolder {};

TEST_F(Launch, StatusTellsHowTheProgramEnded) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  struct Case {
    const char* line;
    const char* status;
  } cases[] = {
      {"probe code 0", "0\n"},    {"probe code 1", "1\n"},     {"probe code 255", "255\n"},
      {"probe raise 9", "137\n"}, {"probe raise 15", "143\n"},
  };
  for (const Case& c : cases) {
    sh.run(c.line);
    EXPECT_EQ(status(sh), c.status) << c.line;
  }
  EXPECT_THAT(sh.result("set"), HasSubstr("status=143\n"));
}

TEST_F(Launch, SearchesTheListElementByElement) {
  const std::string a = fix.mkdir("a"), b = fix.mkdir("b");
  struct Case {
    std::optional<std::string> path;  // none: unset
    std::vector<std::pair<std::string, std::string>> cwdFiles;
    const char* line;
    std::string output;
  } cases[] = {
      // Unset: the working directory first, then /bin and the rest.
      {std::nullopt, {{"ls", script("dot-ls")}}, "ls", "dot-ls\n"},
      {std::nullopt, {}, "sh -c \"echo from-bin\"", "from-bin\n"},
      {"", {{"hello", script("cwd-hello")}}, "hello", "cwd-hello\n"},
      {a + "::" + b, {{"p", script("cwd-p")}}, "p", "cwd-p\n"},
      {a + "::" + b, {}, "p", "b-p\n"},
      {b, {{"sub/p", script("sub-p")}}, "sub/p", "sub-p\n"},
  };
  fix.write("b/p", script("b-p"), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ShellSetup s{.defaultEnv = false};
    s.env = {{"HOME", fix.path()}, {"TERM", "xterm"}};
    if (c.path) s.env["PATH"] = *c.path;
    PtyShell sh(s);
    for (const auto& [name, content] : c.cwdFiles) sh.tmp().write(name, content, 0755);
    sh.waitPrompt();
    EXPECT_EQ(sh.result(c.line), c.output);
  }
  // A name with '/' is not searched for.
  PtyShell sh(withProbe({.env = {{"PATH", b}}, .splitStderr = true}));
  sh.waitPrompt();
  sh.run("./p");
  EXPECT_EQ(sh.errUntil("\n"), text(msg::kUnknownCommand, "./p"));
}

TEST_F(Launch, OnlyTheExportedPathCounts) {
  const std::string b = fix.mkdir("b");
  fix.write("b/p", script("b-p"), 0755);
  PtyShell sh({.env = {{"PATH", b}}, .splitStderr = true});
  sh.waitPrompt();
  sh.run("set path = /nowhere");
  sh.run("set PATH = /nowhere");
  EXPECT_EQ(sh.result("p"), "b-p\n");
  sh.run("setenv PATH");
  EXPECT_EQ(sh.result("p"), "");
  EXPECT_EQ(sh.errUntil("\n"), text(msg::kUnknownCommand, "p"));
}

TEST_F(Launch, PermissionDeniedIsReportedOnlyWhenNothingRuns) {
  const std::string a = fix.mkdir("a"), b = fix.mkdir("b");
  fix.write("a/p", script("a-p"), 0644);
  fix.write("b/p", script("b-p"), 0755);
  fix.write("a/q", script("a-q"), 0644);
  PtyShell sh({.env = {{"PATH", a + ":" + b}}, .splitStderr = true});
  sh.tmp().write("noexec", script("noexec"), 0644);
  sh.waitPrompt();
  EXPECT_EQ(sh.result("p"), "b-p\n");
  // The message goes to standard output, on this split shell the pty.
  const std::string denied = text(msg::kSystemError, "Permission denied");
  for (const char* line : {"q", "./noexec"}) {
    EXPECT_EQ(sh.result(line), denied) << line;
    EXPECT_EQ(status(sh), "13\n") << line;
  }
  EXPECT_EQ(sh.err(100), "");
}

TEST_F(Launch, AFileOfNoExecutableFormatStopsTheSearch) {
  const std::string a = fix.mkdir("a"), b = fix.mkdir("b");
  fix.write("a/p", "echo a-p\n", 0755);
  fix.write("b/p", script("b-p"), 0755);
  PtyShell sh({.env = {{"PATH", a + ":" + b}}, .splitStderr = true});
  sh.waitPrompt();
  EXPECT_EQ(sh.result("p"), "");
  // No newline of its own: the next prompt would follow on the same line.
  EXPECT_EQ(sh.errUntil("."), text(msg::kNotAProgram, "p"));
  EXPECT_EQ(status(sh), "8\n");
  EXPECT_EQ(sh.err(100), text(msg::kNotAProgram, "p"));
}

// A script names an interpreter that cannot be started. Where the kernel
// finds it missing or refused, the search says so as for any file; where the
// kernel takes no interpreter from the line, the shell starts the one it
// reads there itself, and its failure makes the script no program, with the
// interpreter's error number as the status.
TEST_F(Launch, AScriptWhoseInterpreterCannotStart) {
  fix.write("plain", "echo plain\n", 0755);
  const struct Case {
    const char* name;
    std::string content;
    std::string out, err, status;
  } cases[] = {
      {"missing", "#!/nonexistent/sh\n", "", text(msg::kUnknownCommand, "missing"), "2\n"},
      {"refused", "#!/etc/passwd\n", text(msg::kSystemError, "Permission denied"), "", "13\n"},
      {"unnamed", "#!\n", "", text(msg::kNotAProgram, "unnamed"), "2\n"},
      {"blank", "#!   \n", "", text(msg::kNotAProgram, "blank"), "2\n"},
      {"noformat", "#!" + fix.path() + "/plain\n", "", text(msg::kNotAProgram, "noformat"), "8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyShell sh({.env = {{"PATH", fix.path()}}, .splitStderr = true});
    fix.write(c.name, c.content + "echo unreachable\n", 0755);
    sh.waitPrompt();
    EXPECT_EQ(sh.result(c.name), c.out);
    EXPECT_EQ(status(sh), c.status);
    EXPECT_EQ(sh.err(100), c.err);
  }
}

TEST_F(Launch, AFirstLineTooLongToKeepRunsNothing) {
  // Its first 127 bytes after "#!" name the probe; the rest of the line is
  // too long for the kernel, which refuses the file.
  const std::string probe = MAVOK_PROBE;
  ASSERT_LT(probe.size(), std::size_t{kInterpreterMax});
  const std::string named = std::string(kInterpreterMax - probe.size(), '/') + probe;
  PtyShell sh({.splitStderr = true});
  sh.tmp().write("long", "#!" + named + std::string(200, 'z') + "\n", 0755);
  sh.tmp().write("whole", "#!" + named, 0755);
  sh.waitPrompt();
  EXPECT_EQ(sh.result("./long"), "");
  EXPECT_EQ(sh.errUntil("."), text(msg::kNotAProgram, "./long"));
  EXPECT_EQ(status(sh), "8\n");
  // Exactly as long, ended by the end of the file: the kernel takes it.
  EXPECT_EQ(sh.result("./whole a"), "argv:" + named + "|./whole|a\n");
}

TEST_F(Launch, ACommandFoundNowhere) {
  PtyShell sh(withProbe({.splitStderr = true}));
  sh.waitPrompt();
  const std::string unknown = text(msg::kUnknownCommand, "nosuch");
  EXPECT_EQ(sh.result("nosuch"), "");
  EXPECT_EQ(sh.errUntil("\n"), unknown);
  EXPECT_EQ(status(sh), "2\n");

  // In the background: the same message, and `status` stays.
  sh.run("set status = 5");
  sh.run("nosuch &");
  EXPECT_EQ(sh.errUntil(unknown + unknown), unknown + unknown);
  EXPECT_EQ(status(sh), "5\n");
}

TEST_F(Launch, AnEnvironmentTooLargeToExecuteIsReportedAndTheShellGoesOn) {
  // The arguments and the environment of a program may take a quarter of the
  // stack limit. The shell starts well within it; then its limit is lowered
  // so that its programs' environment no longer fits.
  auto stackLimit = [](pid_t pid, rlim_t soft) {
    rlimit lim{};
    if (::prlimit(pid, RLIMIT_STACK, nullptr, &lim) != 0) return false;
    lim.rlim_cur = std::min(soft, lim.rlim_max);
    return ::prlimit(pid, RLIMIT_STACK, &lim, nullptr) == 0;
  };
  // Each string may have 128 kB at most.
  ShellSetup setup = withProbe({.inChild = [stackLimit] { stackLimit(0, 8 << 20); }});
  for (char c : std::string_view("abcdef"))
    setup.env.emplace(std::string("BIG_") + c, std::string(100 << 10, c));
  PtyShell sh(setup);
  sh.waitPrompt();
  EXPECT_EQ(sh.result("probe code 3"), "");
  EXPECT_EQ(status(sh), "3\n");
  ASSERT_TRUE(stackLimit(sh.pid(), 1 << 20));
  EXPECT_EQ(sh.result("probe code 3"), text(msg::kSystemError, "Argument list too long"));
  EXPECT_EQ(status(sh), "7\n");
  EXPECT_EQ(sh.result("echo still here"), "still here\n");
}

TEST_F(Launch, APathOfAThousandElements) {
  // Directories without the program and directories that do not exist.
  std::string nowhere = fix.path();
  for (int i = 1; i < 1000; ++i)
    nowhere += ":" + (i % 2 ? fix.path() + "/no" + std::to_string(i) : fix.path());
  struct Case {
    std::string path;
    std::string output, status;
  } cases[] = {
      {nowhere.substr(0, nowhere.rfind(':')) + ":" + bin, "argv:probe|a\n", "0\n"},
      {nowhere, "", "2\n"},
  };
  for (const Case& c : cases) {
    PtyShell sh({.env = {{"PATH", c.path}}, .splitStderr = true});
    sh.waitPrompt();
    EXPECT_EQ(sh.result("probe a"), c.output);
    EXPECT_EQ(status(sh), c.status);
    if (c.output.empty()) {
      EXPECT_EQ(sh.errUntil("\n"), text(msg::kUnknownCommand, "probe"));
    }
  }
}

TEST_F(Launch, TheChildsMessageComesJustBeforeTheNextPrompt) {
  PtyShell sh(withProbe());
  sh.tmp().write("plain", "text\n", 0755);
  sh.tmp().write("closed", "text\n", 0644);
  const std::string messages[] = {text(msg::kUnknownCommand, "nosuch"),
                                  text(msg::kNotAProgram, "./plain"),
                                  text(msg::kSystemError, "Permission denied")};
  const char* lines[] = {"nosuch", "./plain", "./closed"};
  sh.waitPrompt();
  for (int i = 0; i < 60; ++i) {
    const std::string out = sh.run(lines[i % 3]);
    // Then the editor's mark of where a program's output ended, and the prompt.
    ASSERT_TRUE(out.ends_with("\n" + messages[i % 3] + mavok::test::markAfterProgram() + "$$ "))
        << out;
  }
}

// A copy of the probe that is held open for writing, so that the system
// refuses to execute it as busy until the writer closes it.
class BusyFile : public Launch {
 protected:
  BusyFile() : sh(withProbe()), path(sh.dir() + "/busy") {
    fs::copy_file(MAVOK_PROBE, path);
    ::chmod(path.c_str(), 0755);
    hold();
  }
  ~BusyFile() override { release(); }
  void hold() { writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }
  void release() {
    if (writer >= 0) ::close(writer);
    writer = -1;
  }
  // The child that has met the busy file and sleeps before its retry.
  pid_t sleepingChild() {
    const std::string shell = fs::canonical(MAVOK_BINARY).string();
    pid_t child = 0;
    EXPECT_TRUE(proc::eventually([&] {
      auto c = proc::children(sh.pid());
      if (c.empty()) return false;
      child = c[0];
      return proc::exe(child) == shell && proc::state(child) == 'S';
    }));
    return child;
  }

  PtyShell sh;
  std::string path;
  int writer = -1;
};

TEST_F(BusyFile, StartsOnceItIsClosed) {
  ASSERT_GE(writer, 0);
  sh.waitPrompt();
  sh.type("./busy args\n");
  // Still the shell's code, but with nothing of the shell's signal handling
  // left: a signal now would not run a handler of the shell's in it.
  pid_t child = sleepingChild();
  EXPECT_EQ(signalsOf(child), kProgramSignals);
  // It took over from a first child, whose group it joined.
  EXPECT_NE(::getpgid(child), ::getpgid(sh.pid()));
  EXPECT_EQ(::tcgetpgrp(sh.master()), ::getpgid(child))
      << "the waiting child's group has the terminal";
  release();
  sh.readUntil("argv:./busy|args\n");
  sh.waitPrompt();
  EXPECT_EQ(status(sh), "0\n");

  // In the background the shell answers while the child waits.
  hold();
  ASSERT_GE(writer, 0);
  sh.run("./busy bg &");
  child = sleepingChild();
  EXPECT_EQ(sh.result("echo answered"), "answered\n");
  EXPECT_EQ(signalsOf(child), kProgramSignals);
  // Started at last, it writes while a line is edited, and stops there
  // until it is brought to the foreground.
  release();
  EXPECT_TRUE(proc::eventually([&] { return proc::state(child) == 'T'; }));
  EXPECT_EQ(sh.result(""), "mavok: [1] " + text(msg::kJobStopped) + "\t./busy bg\n");
  sh.type("fg\n");
  sh.readUntil("\n./busy bg\nargv:./busy|bg\n");
  sh.waitPrompt();
  EXPECT_EQ(status(sh), "0\n");
}

TEST_F(BusyFile, TheSuspendKeyStopsTheWaitAndThePromptComesBack) {
  ASSERT_GE(writer, 0);
  sh.waitPrompt();
  sh.type("./busy x\n");
  const pid_t child = sleepingChild();
  sh.type("\x1a");
  // At once, not after the retries: the wait is stopped like a program.
  sh.waitPrompt(5000);
  ASSERT_FALSE(HasFailure()) << "the shell hangs in the launch";
  EXPECT_EQ(status(sh), "20\n");
  EXPECT_EQ(proc::state(child), 'T');
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
  EXPECT_EQ(sh.result("echo answered"), "answered\n");

  ::kill(child, SIGKILL);
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
}

// The suspend key at each stage of a launch, along a list so long that the
// search alone takes a while: whatever the child is doing, the prompt comes
// back at once with `status` 20 and the child stopped. A stage the child has
// passed before it was seen there (the search is short on a busy machine) is
// tried again with a new shell.
TEST_F(Launch, TheSuspendKeyAtAnyStageGivesThePromptBack) {
  std::string longList;
  for (int i = 0; i < 40000; ++i) longList += "/n:";
  const std::string busy = fix.path() + "/busy";
  fs::copy_file(MAVOK_PROBE, busy);
  ::chmod(busy.c_str(), 0755);
  const int writer = ::open(busy.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string shell = fs::canonical(MAVOK_BINARY).string();
  struct Stage {
    const char* name;
    const char* line;
    std::function<bool(PtyShell&, pid_t)> reached;
  } stages[] = {
      {"as the child appears", "sleep 100", [](PtyShell&, pid_t) { return true; }},
      {"once the child has the terminal", "sleep 100",
       [](PtyShell& sh, pid_t c) { return ::tcgetpgrp(sh.master()) == c; }},
      {"while it searches", "sleep 100",
       [&](PtyShell& sh, pid_t c) {
         return ::tcgetpgrp(sh.master()) == c && proc::exe(c) == shell && proc::state(c) == 'R';
       }},
      {"while it waits for a busy file", "busy",
       [&](PtyShell&, pid_t c) { return proc::exe(c) == shell && proc::state(c) == 'S'; }},
  };
  for (const Stage& st : stages) {
    SCOPED_TRACE(st.name);
    std::optional<PtyShell> sh;
    pid_t child = 0;
    for (int tries = 1;; ++tries) {
      sh.emplace(ShellSetup{.env = {{"PATH", longList + "/usr/bin:/bin:" + fix.path()}}});
      sh->waitPrompt();
      sh->type(std::string(st.line) + "\n");
      bool passed = false;
      ASSERT_TRUE(proc::eventually([&] {
        const auto c = proc::children(sh->pid());
        if (c.empty()) return false;
        child = c[0];
        if (st.reached(*sh, child)) return true;
        const std::string runs = proc::exe(child);
        passed = !runs.empty() && runs != shell;
        return passed;
      }));
      if (!passed) break;
      ASSERT_LT(tries, 5) << "the child was never seen at this stage";
      ::kill(child, SIGKILL);
    }
    sh->type("\x1a");
    sh->waitPrompt(5000);
    ASSERT_FALSE(HasFailure()) << "the shell hangs in the launch";
    EXPECT_EQ(proc::state(child), 'T');
    EXPECT_EQ(::tcgetpgrp(sh->master()), sh->pid());
    EXPECT_EQ(status(*sh), "20\n");
    ::kill(child, SIGKILL);
    EXPECT_TRUE(proc::eventually([&] { return proc::children(sh->pid()).empty(); }));
  }
  ::close(writer);
}

// A storm of stops, from the keyboard and from outside, while the first
// child, which shares the shell's memory, walks a list of 40,000 elements:
// none of them stops that child, so the shell never stays in the kernel's
// vfork wait; the program gets the stop once it runs and the prompt comes
// back. A walk that ended before the storm met the shell in that wait is
// tried again with a new shell.
TEST_F(Launch, AStopStormDuringALongSearchNeverHoldsTheShell) {
  std::string longList;
  for (int i = 0; i < 40000; ++i) longList += "/n:";
  const std::string shell = fs::canonical(MAVOK_BINARY).string();
  const int stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
  for (int tries = 1;; ++tries) {
    SCOPED_TRACE("try " + std::to_string(tries));
    PtyShell sh(ShellSetup{.env = {{"PATH", longList + "/usr/bin:/bin"}}});
    sh.waitPrompt();
    sh.type("sleep 100\n");
    pid_t child = 0;
    ASSERT_TRUE(proc::eventually([&] {
      const auto c = proc::children(sh.pid());
      if (!c.empty()) child = c[0];
      return child != 0;
    }));
    bool metInVfork = false, stoppedBeforeExec = false;
    std::size_t sent = 0;
    const bool ran = proc::eventually([&] {
      for (int i = 0; i < 20; ++i) ::kill(child, stops[sent++ % std::size(stops)]);
      sh.type("\x1a");
      metInVfork = metInVfork || proc::blockedIn(sh.pid()).number == SYS_vfork;
      const std::string runs = proc::exe(child);
      stoppedBeforeExec = runs == shell && proc::state(child) == 'T';
      return !runs.empty() && runs != shell;
    });
    const auto ranAt = std::chrono::steady_clock::now();
    if (!ran) {
      ADD_FAILURE() << "the child never ran its program; stopped before it: " << stoppedBeforeExec
                    << "; the shell in the vfork wait: "
                    << (proc::blockedIn(sh.pid()).number == SYS_vfork);
      ::kill(child, SIGKILL);
      return;
    }
    ASSERT_TRUE(proc::exe(child).ends_with("/sleep")) << proc::exe(child);
    sh.waitPrompt(1000);
    ASSERT_FALSE(HasFailure()) << "no prompt within a second of the program";
    EXPECT_LT(std::chrono::steady_clock::now() - ranAt, std::chrono::seconds(1));
    EXPECT_NE(proc::blockedIn(sh.pid()).number, SYS_vfork);
    EXPECT_EQ(proc::state(child), 'T');
    EXPECT_THAT(status(sh), ::testing::AnyOf("20\n", "21\n", "22\n"));
    ::kill(child, SIGKILL);
    EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
    if (metInVfork) break;
    ASSERT_LT(tries, 5) << "the storm never met the shell in the vfork wait";
  }
}

TEST_F(Launch, TheProgramRunsInItsOwnGroupWithTheTerminal) {
  // Descriptors the shell inherited without close-on-exec, the lowest one
  // it can hold among them: the program must get none.
  PtyShell sh(withProbe({.inChild = [] {
    int fd = ::open("/dev/null", O_RDONLY);
    ::dup2(fd, 3);
    ::dup2(fd, 9);
  }}));
  sh.waitPrompt();
  ASSERT_TRUE(proc::fds(sh.pid()).contains(3));
  ASSERT_TRUE(proc::fds(sh.pid()).contains(9));

  std::istringstream info(sh.result("probe info"));
  pid_t pid = 0, pgid = 0, fg = 0;
  std::string line;
  std::getline(info, line);
  ASSERT_EQ(std::sscanf(line.c_str(), "pid=%d pgid=%d fg=%d", &pid, &pgid, &fg), 3) << line;
  EXPECT_NE(pid, sh.pid());
  EXPECT_EQ(pgid, pid);
  EXPECT_EQ(fg, pid);
  // Nothing held, ignored or caught: not the SIGTTOU the shell holds and
  // ignores, nor the interrupt and quit keys, nor SIGCHLD.
  std::string rest((std::istreambuf_iterator<char>(info)), {});
  EXPECT_EQ(rest, std::string(kProgramSignals) + "fds=0,1,2\n");
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid()) << "the terminal is back with the shell";

  // In the background: a group of its own, the terminal stays.
  sh.run("sleep 30 &");
  ASSERT_TRUE(proc::eventually([&] {
    const auto c = proc::children(sh.pid());
    pid = c.empty() ? 0 : c[0];
    return pid != 0 && proc::exe(pid).ends_with("/sleep");
  }));
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
  ::kill(pid, SIGKILL);
}

TEST_F(Launch, AShellInsideAnotherGroupGetsTheTerminalBackForThatGroup) {
  // Started as `sh -c mavok` starts it: the group's leader waits while the
  // shell runs in its group without leading it.
  PtyShell sh(withProbe({.inChild = [] {
    const pid_t shell = ::fork();
    if (shell == 0) return;
    int st = 0;
    ::waitpid(shell, &st, 0);
    ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128);
  }}));
  sh.waitPrompt();
  EXPECT_EQ(sh.result("probe code 3"), "");
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
  EXPECT_EQ(status(sh), "3\n");
  sh.type("exit\n");
  const int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

// The keys that end or stop a program reach it; the shell survives each.
TEST_F(Launch, TheInterruptQuitAndSuspendKeysReachTheProgram) {
  const struct Case {
    const char* key;
    const char* status;
    char state;  // of the program afterwards: '?' gone, 'T' stopped
  } cases[] = {
      {"\x03", "130\n", '?'},
      {"\x1c", "131\n", '?'},
      {"\x1a", "20\n", 'T'},
  };
  PtyShell sh(withProbe());
  sh.waitPrompt();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    sh.type("sleep 30\n");
    pid_t child = 0;
    ASSERT_TRUE(proc::eventually([&] {
      child = ::tcgetpgrp(sh.master());
      return child > 0 && child != sh.pid() && proc::exe(child).ends_with("/sleep");
    }));
    sh.type(c.key);
    sh.waitPrompt();
    EXPECT_EQ(status(sh), c.status);
    EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
    if (c.state == 'T') {
      EXPECT_EQ(proc::state(child), 'T');
      // Killed from elsewhere, the stopped program is collected by the reaper.
      ::kill(child, SIGKILL);
    }
    EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
  }
  // At the prompt both keys leave the shell as it was.
  sh.type("\x03\x1c");
  EXPECT_EQ(sh.result("echo still here"), "still here\n");
}

// Every signal of the table as a program starts with it, in the foreground
// and in the background, for a shell given none of them ignored or held and
// for one given all: held as the shell was given it, never caught, and
// ignored as the shell was given it unless the table says it starts at its
// default.
TEST_F(Launch, AProgramStartsWithEachSignalOfTheTableAsTheShellWasGivenIt) {
  constexpr auto bit = [](int s) { return 1ULL << (s - 1); };
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "all given ignored and held" : "none given ignored or held");
    PtyShell sh(withProbe({.inChild = [given] {
      if (!given) return;
      sigset_t all;
      sigemptyset(&all);
      for (const sig::Rule& r : sig::kRules) {
        ::signal(r.signal, SIG_IGN);
        sigaddset(&all, r.signal);
      }
      ::sigprocmask(SIG_BLOCK, &all, nullptr);
    }}));
    sh.waitPrompt();
    std::istringstream info(sh.result("probe info"));
    std::map<std::string, unsigned long long> fg;
    for (std::string line; std::getline(info, line);)
      if (const auto tab = line.find(":\t"); tab != std::string::npos && line.starts_with("Sig"))
        fg[line.substr(0, tab)] = std::stoull(line.substr(tab + 2), nullptr, 16);
    // Alone and in a pipeline.
    sh.run("sleep 30 &");
    sh.run("sleep 31 | sleep 32 &");
    std::vector<pid_t> bg;
    ASSERT_TRUE(proc::eventually([&] {
      bg = proc::children(sh.pid());
      return bg.size() == 3 && std::all_of(bg.begin(), bg.end(), [](pid_t c) {
               return proc::exe(c).ends_with("/sleep");
             });
    }));
    for (const sig::Rule& r : sig::kRules) {
      SCOPED_TRACE(::sigabbrev_np(r.signal));
      const bool ignored =
          r.program == sig::Program::ignored || (r.program == sig::Program::received && given);
      for (const char* field : {"SigBlk", "SigIgn", "SigCgt"}) {
        const bool want = std::string_view(field) == "SigBlk"   ? given
                          : std::string_view(field) == "SigIgn" ? ignored
                                                                : false;
        EXPECT_EQ((fg[field] & bit(r.signal)) != 0, want) << field << " in the foreground";
        for (pid_t c : bg)
          EXPECT_EQ((proc::signalMask(c, field) & bit(r.signal)) != 0, want)
              << field << " in the background: " << c;
      }
    }
    for (pid_t c : bg) ::kill(c, SIGKILL);
  }
}

// A shell given the interrupt and quit keys ignored hands them on so.
TEST_F(Launch, ProgramsGetTheInterruptAndQuitKeysAsTheShellGotThem) {
  PtyShell sh(withProbe({.inChild = [] {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
  }}));
  sh.waitPrompt();
  const std::string info = sh.result("probe info");
  EXPECT_THAT(info, HasSubstr("SigIgn:\t0000000000000006\n")) << info;
}

TEST_F(Launch, TheLaunchComesBeforeTheParseErrorOfTheRest) {
  // Given SIGTTOU ignored, the background program writes while the next
  // line is edited instead of stopping there.
  PtyShell sh(withProbe({.inChild = [] { ::signal(SIGTTOU, SIG_IGN); }}));
  sh.waitPrompt();
  const std::string ran = "argv:probe|args\n";
  for (const char* line : {"probe args exit", "probe args = x"}) {
    std::string out = sh.result(line);
    EXPECT_EQ(out, ran + kParseErr) << line;
  }
  // In the background the two may come in either order.
  std::string out = sh.result("probe args & }");
  if (out.find(ran) == std::string::npos) out += sh.readUntil(ran);
  EXPECT_THAT(out, HasSubstr(kParseErr));
}

TEST_F(Launch, BackgroundProgramsAreReaped) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  for (int i = 0; i < 5; ++i) sh.run("probe code 0 &");
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));

  // Many ending at once.
  constexpr std::size_t kMany = 12;
  for (std::size_t i = 0; i < kMany; ++i) sh.run("sleep 30 &");
  ASSERT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).size() == kMany; }));
  for (pid_t c : proc::children(sh.pid())) ::kill(c, SIGKILL);
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }))
      << proc::children(sh.pid()).size() << " left";
  EXPECT_EQ(status(sh), "0\n");
}

TEST_F(Launch, AThousandLaunchesLeaveNoDescriptorOpen) {
  PtyShell sh(withProbe());
  sh.tmp().write("plain", "text\n", 0755);
  sh.waitPrompt();
  // The terminal descriptor is made at the first launch and kept.
  sh.run("probe code 0");
  const std::size_t before = proc::fds(sh.pid()).size();
  const char* lines[] = {"probe code 0", "nosuch", "probe code 0 &", "./plain"};
  for (int i = 0; i < 1000; ++i) sh.run(lines[i % 4]);
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
  EXPECT_EQ(proc::fds(sh.pid()).size(), before);
}

TEST_F(Launch, WithoutATerminalProgramsStillRunAndAreWaitedFor) {
  // The shell gives up its controlling terminal: "/dev/tty" cannot be opened,
  // while its standard streams still reach the pty.
  PtyShell sh(withProbe({.inChild = [] {
    ::signal(SIGHUP, SIG_IGN);
    ::ioctl(0, TIOCNOTTY);
    ::signal(SIGHUP, SIG_DFL);
  }}));
  sh.waitPrompt();
  sh.run("probe code 7");
  // The terminal stays in line mode and echoes the typing as well as the
  // editor's painting, so only the line before the prompt counts.
  std::string out = sh.run("echo $status");
  EXPECT_THAT(out, ::testing::EndsWith("\n7\n$$ "));
  out = sh.run("probe info");
  ASSERT_THAT(out, HasSubstr("pid="));
  auto at = out.find("pid=");
  pid_t pid = 0, pgid = 0, fg = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "pid=%d pgid=%d fg=%d", &pid, &pgid, &fg), 3) << out;
  EXPECT_EQ(pgid, pid);
  EXPECT_EQ(fg, -1);
}

}  // namespace
}  // namespace mavok
