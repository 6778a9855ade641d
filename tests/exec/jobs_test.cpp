// Jobs through the real shell in a pseudo-terminal: programs stopped with
// the suspend key and brought back, background programs listed and brought
// to the foreground, the errors of the three commands, and leaving while a
// job is stopped.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

namespace fs = std::filesystem;
namespace proc = test::proc;
using test::PtyShell;
using test::ShellSetup;
using test::TempDir;
using test::text;
using ::testing::EndsWith;
using ::testing::HasSubstr;

constexpr char kSuspend[] = "\x1a";
constexpr char kInterrupt[] = "\x03";
constexpr char kEndOfInput[] = "\x04";

// A job's line as `jobs` writes it.
std::string jobLine(int number, const std::string& state, std::string_view command) {
  return "[" + std::to_string(number) + "] " + state + "\t" + std::string(command) + "\n";
}
std::string running(int number, std::string_view command) {
  return jobLine(number, text(msg::kJobRunning), command);
}
std::string stopped(int number, std::string_view command) {
  return jobLine(number, text(msg::kJobStopped), command);
}
// What the shell says before the prompt when a program stops.
std::string stopReport(int number, std::string_view command) {
  return std::string(msg::kPrefix) + stopped(number, command);
}

// The arguments a process was started with, joined by blanks.
std::string cmdline(pid_t pid) {
  std::string all = proc::text(pid, "cmdline");
  if (!all.empty() && all.back() == '\0') all.pop_back();
  for (char& c : all)
    if (c == '\0') c = ' ';
  return all;
}

// The probe of the launch tests and the terminal reader in bin/, searched
// first. Jobs run in groups of their own, which the end of a shell does not
// take with it, so what a test leaves behind is killed here.
class Jobs : public ::testing::Test {
 protected:
  Jobs() {
    bin = fix.mkdir("bin");
    fs::create_symlink(MAVOK_PROBE, bin + "/probe");
    fs::create_symlink(MAVOK_JOB_READER, bin + "/reader");
  }
  // Only what still runs what it ran: a number the system gave to another
  // process since is none of the test's.
  ~Jobs() override {
    for (const auto& [pid, command] : left) {
      if (cmdline(pid) != command) continue;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
  }
  PtyShell& start(ShellSetup s = {}) {
    s.env.emplace("PATH", bin + ":/usr/bin:/bin");
    shells.push_back(std::make_unique<PtyShell>(std::move(s)));
    PtyShell& sh = *shells.back();
    sh.waitPrompt();
    return sh;
  }
  // The program that has the terminal, once it is the one `command` started
  // (a script's interpreter names the script last), or for a name with
  // "busy" in it the copy of the shell that waits to retry it; and once the
  // shell waits for it. Before that wait `fg` may still have to continue
  // the job, and the continue would undo the stop of a suspend key typed
  // in between.
  pid_t foreground(PtyShell& sh, std::string_view command) {
    const std::string shell = fs::canonical(MAVOK_BINARY).string();
    const bool busy = command.find("busy") != std::string_view::npos;
    pid_t pid = 0;
    // The copy that waits for a busy file took over from a first child, in
    // whose group it runs.
    EXPECT_TRUE(proc::eventually([&] {
      const pid_t group = ::tcgetpgrp(sh.master());
      if (group <= 0 || group == sh.pid()) return false;
      pid = group;
      if (!busy) return cmdline(pid).ends_with(command) && proc::waitingForChild(sh.pid());
      for (const pid_t c : proc::children(sh.pid()))
        if (::getpgid(c) == group && proc::exe(c) == shell && proc::state(c) == 'S') pid = c;
      return pid != group && proc::waitingForChild(sh.pid());
    })) << "nothing runs "
        << command << " with the terminal";
    left.emplace_back(pid, cmdline(pid));
    return pid;
  }
  // The child of the shell that runs `command`.
  pid_t child(PtyShell& sh, std::string_view command) {
    pid_t pid = 0;
    EXPECT_TRUE(proc::eventually([&] {
      for (pid_t c : proc::children(sh.pid()))
        if (cmdline(c) == command) pid = c;
      return pid != 0;
    })) << "the shell runs no "
        << command;
    left.emplace_back(pid, cmdline(pid));
    return pid;
  }
  // Runs `line` in the foreground, stops it with the suspend key once it
  // runs `shownAs` and returns the program's process id; the prompt has come
  // back.
  pid_t runAndStop(PtyShell& sh, std::string_view line, int number, std::string_view shownAs = {}) {
    sh.type(line);
    sh.type("\n");
    const pid_t pid = foreground(sh, shownAs.empty() ? line : shownAs);
    sh.type(kSuspend);
    // On the terminal, or on standard error when that is split off.
    const std::string out = sh.waitPrompt();
    const std::string report = stopReport(number, line);
    EXPECT_TRUE(out.ends_with(report + "$$ ") || sh.err().ends_with(report)) << out;
    EXPECT_TRUE(proc::eventually([&] { return proc::state(pid) == 'T'; }));
    return pid;
  }
  static std::string status(PtyShell& sh) { return sh.result("echo $status"); }

  TempDir fix;
  std::string bin;
  std::vector<std::unique_ptr<PtyShell>> shells;
  std::vector<std::pair<pid_t, std::string>> left;
};

// A program of the full-screen kind, stopped while it has its own modes in
// force; meanwhile the user changes the terminal. Each `fg` gives it its own
// modes and the terminal again, and the keys typed then reach it.
TEST_F(Jobs, AStoppedProgramGetsItsModesAndTheTerminalBack) {
  PtyShell& sh = start();
  sh.type("reader\n");
  sh.readUntil("ready\n");
  const pid_t reader = foreground(sh, "reader");
  sh.type("a");
  sh.readUntil("got:a icanon=0 echo=0 fg=1\n");
  sh.type(kSuspend);
  EXPECT_THAT(sh.waitPrompt(), EndsWith(stopReport(1, "reader") + "$$ "));
  EXPECT_EQ(proc::state(reader), 'T');
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
  EXPECT_EQ(status(sh), "20\n");
  EXPECT_EQ(sh.result("jobs"), stopped(1, "reader"));
  sh.run("stty icanon echo");

  for (const char* line : {"fg", "fg %1"}) {
    SCOPED_TRACE(line);
    sh.type(line);
    sh.type("\n");
    sh.readUntil("\nreader\n");
    ASSERT_TRUE(proc::eventually(
        [&] { return ::tcgetpgrp(sh.master()) == reader && proc::state(reader) == 'S'; }));
    sh.type("b");
    sh.readUntil("got:b icanon=0 echo=0 fg=1\n");
    sh.type(kSuspend);
    // Stopped again, it keeps its number.
    EXPECT_THAT(sh.waitPrompt(), EndsWith(stopReport(1, "reader") + "$$ "));
    EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
  }
  sh.run("stty icanon echo");
  sh.type("fg 1\n");
  ASSERT_TRUE(proc::eventually([&] { return ::tcgetpgrp(sh.master()) == reader; }));
  sh.type("q");
  sh.readUntil("got:q icanon=0 echo=0 fg=1\n");
  sh.waitPrompt();
  EXPECT_EQ(status(sh), "7\n");
  EXPECT_EQ(sh.result("jobs"), "");
}

// A pipeline is one job: the suspend key stops all of it, `jobs` shows its
// commands joined, `fg` brings all of it back with the terminal, and its
// `status` is its last command's.
TEST_F(Jobs, APipelineStopsAndComesBackAsOneJob) {
  PtyShell& sh = start();
  sh.type("reader | cat\n");
  sh.readUntil("ready\n");
  const pid_t reader = foreground(sh, "reader");
  pid_t cat = 0;
  ASSERT_TRUE(proc::eventually([&] {
    for (pid_t c : proc::children(sh.pid()))
      if (c != reader && ::getpgid(c) == reader) cat = c;
    return cat != 0;
  }));
  left.emplace_back(cat, cmdline(cat));
  sh.type("a");
  sh.readUntil("got:a icanon=0 echo=0 fg=1\n");
  sh.type(kSuspend);
  EXPECT_THAT(sh.waitPrompt(), EndsWith(stopReport(1, "reader | cat") + "$$ "));
  EXPECT_TRUE(
      proc::eventually([&] { return proc::state(reader) == 'T' && proc::state(cat) == 'T'; }));
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
  EXPECT_EQ(status(sh), "20\n");
  EXPECT_EQ(sh.result("jobs"), stopped(1, "reader | cat"));

  sh.type("fg\n");
  sh.readUntil("\nreader | cat\n");
  ASSERT_TRUE(proc::eventually([&] { return ::tcgetpgrp(sh.master()) == reader; }));
  sh.type("b");
  sh.readUntil("got:b icanon=0 echo=0 fg=1\n");
  // The reader ends with 7, cat after it with 0: the job's status is cat's.
  sh.type("q");
  sh.readUntil("got:q icanon=0 echo=0 fg=1\n");
  sh.waitPrompt();
  EXPECT_EQ(status(sh), "0\n");
  EXPECT_EQ(sh.result("jobs"), "");
  EXPECT_TRUE(proc::children(sh.pid()).empty());
}

// In the background the job is the pipeline as typed after substitution.
TEST_F(Jobs, ABackgroundPipelineIsShownAsItsCommandsJoined) {
  PtyShell& sh = start();
  sh.run("set t = 30");
  sh.run("sleep $t | sleep $t > /dev/null &");
  EXPECT_EQ(sh.result("jobs"), running(1, "sleep 30 | sleep 30 > /dev/null"));
  std::vector<pid_t> both;
  ASSERT_TRUE(proc::eventually([&] {
    both = proc::children(sh.pid());
    return both.size() == 2;
  }));
  for (pid_t p : both) left.emplace_back(p, cmdline(p));
  EXPECT_EQ(::getpgid(both[0]), ::getpgid(both[1]));
  // The job goes when its last process does, not before.
  ::kill(both[1], SIGKILL);
  ::kill(both[0], SIGKILL);
  EXPECT_TRUE(proc::eventually([&] { return sh.result("jobs").empty(); }));
}

TEST_F(Jobs, AStoppedJobContinuesInTheBackground) {
  PtyShell& sh = start({.splitStderr = true});
  const pid_t pid = runAndStop(sh, "sleep 30", 1);
  EXPECT_EQ(sh.err(), stopReport(1, "sleep 30"));
  EXPECT_EQ(sh.result("bg"), "[1] sleep 30 &\n");
  EXPECT_TRUE(proc::eventually([&] { return proc::state(pid) == 'S'; }));
  EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid()) << "the terminal stays with the shell";
  EXPECT_EQ(sh.result("jobs"), running(1, "sleep 30"));
  // A job that runs: nothing happens, nothing is said.
  for (const char* line : {"bg", "bg 1", "bg %1"}) EXPECT_EQ(sh.result(line), "") << line;
  EXPECT_EQ(sh.err(), stopReport(1, "sleep 30"));
  EXPECT_EQ(status(sh), "20\n") << "the stop's status stays";
}

TEST_F(Jobs, NumbersAreTheSmallestFreeAndComeFreeWhenAJobEnds) {
  PtyShell& sh = start();
  sh.run("set t = 32");
  for (const char* line : {"sleep 31 &", "sleep   $t &", "sleep 33 &"}) sh.run(line);
  EXPECT_EQ(sh.result("jobs"),
            running(1, "sleep 31") + running(2, "sleep 32") + running(3, "sleep 33"));
  // A job that ends by itself leaves the list, and its number is free.
  sh.run("probe code 0 &");
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).size() == 3; }));
  EXPECT_EQ(sh.result("jobs"),
            running(1, "sleep 31") + running(2, "sleep 32") + running(3, "sleep 33"));
  // So does one killed from elsewhere; a stopped one keeps its number.
  const pid_t second = child(sh, "sleep 32");
  ::kill(second, SIGKILL);
  EXPECT_TRUE(proc::eventually([&] { return proc::state(second) == '?'; }));
  runAndStop(sh, "sleep 34", 2);
  sh.run("sleep 35 &");
  EXPECT_EQ(sh.result("jobs"), running(1, "sleep 31") + stopped(2, "sleep 34") +
                                   running(3, "sleep 33") + running(4, "sleep 35"));
  for (pid_t c : proc::children(sh.pid())) ::kill(c, SIGKILL);
  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
  EXPECT_EQ(sh.result("jobs"), "");
  sh.run("sleep 36 &");
  child(sh, "sleep 36");
  EXPECT_EQ(sh.result("jobs"), running(1, "sleep 36"));
}

// A bare `fg` takes the job stopped last, else the job started last.
TEST_F(Jobs, ABareCommandTakesTheJobStoppedLastElseTheOneStartedLast) {
  PtyShell& sh = start();
  sh.run("sleep 41 &");
  child(sh, "sleep 41");
  runAndStop(sh, "sleep 42", 2);
  runAndStop(sh, "sleep 43", 3);
  sh.run("sleep 44 &");
  EXPECT_EQ(sh.result("bg"), "[3] sleep 43 &\n");
  EXPECT_EQ(sh.result("bg"), "[2] sleep 42 &\n");
  // None stopped: the one started last, which runs.
  EXPECT_EQ(sh.result("bg"), "");
  sh.type("fg\n");
  sh.readUntil("\nsleep 44\n");
  foreground(sh, "sleep 44");
  sh.type(kSuspend);
  EXPECT_THAT(sh.waitPrompt(), EndsWith(stopReport(4, "sleep 44") + "$$ "));
}

// Where the interrupt key reaches programs, it ends a job brought to the
// foreground, however the job is named.
TEST_F(Jobs, AJobBroughtToTheForegroundTakesTheInterruptKey) {
  PtyShell& sh = start();
  for (const char* line : {"fg", "fg 1", "fg %1"}) {
    SCOPED_TRACE(line);
    sh.run("sleep 30 &");
    sh.type(line);
    sh.type("\n");
    sh.readUntil("\nsleep 30\n");
    const pid_t pid = foreground(sh, "sleep 30");
    sh.type(kInterrupt);
    sh.waitPrompt();
    EXPECT_EQ(status(sh), "130\n");
    EXPECT_EQ(proc::state(pid), '?');
    EXPECT_EQ(::tcgetpgrp(sh.master()), sh.pid());
    EXPECT_EQ(sh.result("jobs"), "");
  }
}

TEST_F(Jobs, ErrorsGoToStandardErrorAndLeaveTheStatus) {
  PtyShell& sh = start({.splitStderr = true});
  const std::string noJobs = text(msg::kNoJobs);
  struct Case {
    const char* line;
    std::string err;
  } cases[] = {
      // No job at all.
      {"fg", noJobs},
      {"bg", noJobs},
      {"jobs", ""},
      {"fg 1", text(msg::kNoSuchJob, "1")},
      {"bg %1", text(msg::kNoSuchJob, "%1")},
      // Job 1 runs from here on.
      {"sleep 30 &", ""},
      {"fg 2", text(msg::kNoSuchJob, "2")},
      {"bg %2", text(msg::kNoSuchJob, "%2")},
      {"fg 0", text(msg::kNoSuchJob, "0")},
      {"fg %", text(msg::kNoSuchJob, "%")},
      {"fg %%", text(msg::kNoSuchJob, "%%")},
      {"bg -1", text(msg::kNoSuchJob, "-1")},
      {"fg 1x", text(msg::kNoSuchJob, "1x")},
      {"fg 99999999999999999999", text(msg::kNoSuchJob, "99999999999999999999")},
      {"bg 1", ""},
  };
  sh.run("set status = 5");
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sh.result(c.line), "");
    const std::string err = sh.err();
    EXPECT_EQ(err.substr(seen), c.err);
    seen = err.size();
    EXPECT_EQ(status(sh), "5\n");
  }
  child(sh, "sleep 30");
}

TEST_F(Jobs, TheNamesAreCommandsOnlyAsTheFirstWord) {
  // A program of the same name, on PATH and in the working directory.
  fix.write("bin/jobs", "#!/bin/sh\necho program\n", 0755);
  PtyShell& sh = start({.splitStderr = true});
  sh.tmp().write("fg", "#!/bin/sh\necho program\n", 0755);
  sh.run("sleep 30 &");
  struct Case {
    const char* line;
    std::string out;
  } cases[] = {
      {"echo fg jobs bg", "fg jobs bg\n"},
      {"echo jobs", "jobs\n"},
      {"probe args fg %1", "argv:probe|args|fg|%1\n"},
      {"jobs", running(1, "sleep 30")},
      {"./fg", "program\n"},
      {"set x = jobs", ""},
      {"$x", running(1, "sleep 30")},
  };
  for (const Case& c : cases) EXPECT_EQ(sh.result(c.line), c.out) << c.line;
  EXPECT_EQ(sh.err(), "");
  child(sh, "sleep 30");
}

// `exit` or Ctrl-D while a job is stopped: a warning the first time, the end
// at once after; then no job is left stopped. Each case's keys are typed
// after a job has stopped; the last of them ends the shell.
TEST_F(Jobs, LeavingWithAStoppedJobWarnsOnceAndLeavesNoneStopped) {
  // Its shell ignores the hang-up before it becomes `sleep 31`.
  fix.write("bin/hupproof", "#!/bin/sh\ntrap '' HUP\nexec sleep 31\n", 0755);
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // each typed after a prompt
    std::string job, shownAs;
    std::string out;  // what the shell wrote last
    char after;       // the job's state once the shell has ended; '?': gone
  } cases[] = {
      {"exit twice", {"exit\n", "exit\n"}, "sleep 30", "", "\n" + text(msg::kFarewell), '?'},
      {"Ctrl-D twice", {kEndOfInput, kEndOfInput}, "sleep 30", "", "\n", '?'},
      {"Ctrl-D drops the line", {"echo lost\x04", "echo lost\x04"}, "sleep 30", "", "\n", '?'},
      {"a line between",
       {"exit\n", "echo between\n", "exit\n", "exit\n"},
       "sleep 30",
       "",
       "\n" + text(msg::kFarewell),
       '?'},
      {"Ctrl-D after exit", {"exit\n", kEndOfInput}, "sleep 30", "", "\n", '?'},
      // A job that ignores the hang-up is left running, not stopped.
      {"the hang-up ignored",
       {"exit\n", "exit\n"},
       "hupproof",
       "sleep 31",
       "\n" + text(msg::kFarewell),
       'S'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyShell& sh = start({.splitStderr = true});
    sh.run("sleep 50 &");
    const pid_t background = child(sh, "sleep 50");
    const pid_t job = runAndStop(sh, c.job, 2, c.shownAs);
    std::string err = stopReport(2, c.job);
    for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) {
      sh.type(c.keys[i]);
      EXPECT_THAT(sh.waitPrompt(), Not(HasSubstr("lost\n")));
      if (c.keys[i] != "echo between\n") err += text(msg::kStoppedJobs);
      EXPECT_EQ(sh.err(), err) << i;
    }
    sh.type(c.keys.back());
    ASSERT_EQ(sh.waitExit(), 0);
    EXPECT_THAT(sh.output(), EndsWith(c.out));
    // Ended, it may wait a while for its new parent to collect it.
    EXPECT_TRUE(proc::eventually([&] {
      const char now = proc::state(job);
      return now == c.after || (c.after == '?' && now == 'Z');
    })) << proc::state(job);
    EXPECT_EQ(proc::state(background), 'S') << "a running job is left running";
  }
}

// A copy of the probe that is held open for writing, so that the system
// refuses to execute it as busy until the writer closes it: the copy of the
// shell that waits to retry it is the job.
TEST_F(Jobs, TheCopyWaitingForABusyFileStopsAndComesBack) {
  PtyShell& sh = start();
  const std::string path = sh.dir() + "/busy";
  fs::copy_file(MAVOK_PROBE, path);
  ::chmod(path.c_str(), 0755);
  int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const pid_t copy = runAndStop(sh, "./busy args", 1);
  EXPECT_EQ(status(sh), "20\n");
  EXPECT_EQ(sh.result("jobs"), stopped(1, "./busy args"));
  ::close(writer);
  sh.type("fg\n");
  sh.readUntil("\n./busy args\nargv:./busy|args\n");
  sh.waitPrompt();
  EXPECT_EQ(status(sh), "0\n");
  EXPECT_EQ(proc::state(copy), '?');
  EXPECT_EQ(sh.result("jobs"), "");
}

// Whether `pid` has `path` open beside its standard streams.
bool holds(pid_t pid, const std::string& path) {
  return std::ranges::any_of(
      proc::fds(pid), [&](const auto& open) { return open.first > 2 && open.second == path; });
}

// Far more programs than the reaper keeps changes of, all ending at once
// while the shell waits for a key: the next line leaves none a zombie.
TEST_F(Jobs, ManyEndedAtOnceLeaveNoZombieAfterTheNextLine) {
  constexpr int kPrograms = 200;
  const std::string fifo = fix.path() + "/gate";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so that every reader opens it at once and blocks
  // in its read until the test lets go.
  const int gate = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(gate, 0);
  PtyShell& sh = start();
  for (int i = 0; i < kPrograms; ++i) sh.run("cat " + fifo + " &");
  ASSERT_TRUE(proc::eventually([&] {
    const auto all = proc::children(sh.pid());
    return std::ranges::count_if(all, [&](pid_t c) { return holds(c, fifo); }) == kPrograms;
  }));
  ::close(gate);
  ASSERT_TRUE(proc::eventually([&] {
    return std::ranges::all_of(proc::children(sh.pid()),
                               [](pid_t c) { return proc::state(c) == 'Z'; });
  }));
  sh.run("");
  EXPECT_EQ(proc::children(sh.pid()).size(), 0U);
  EXPECT_EQ(sh.result("jobs"), "");
}

// A job stopped and continued by signals from outside is listed as the
// reaper finds it; the continue reaches the table by the reaper alone.
TEST_F(Jobs, SignalsFromOutsideStopAndContinueAJob) {
  PtyShell& sh = start({.splitStderr = true});
  sh.run("sleep 30 &");
  const pid_t pid = child(sh, "sleep 30");
  ::kill(pid, SIGSTOP);
  EXPECT_TRUE(proc::eventually([&] { return sh.result("jobs") == stopped(1, "sleep 30"); }));
  ::kill(pid, SIGCONT);
  EXPECT_TRUE(proc::eventually([&] { return sh.result("jobs") == running(1, "sleep 30"); }));
  EXPECT_TRUE(proc::eventually([&] { return proc::state(pid) == 'S'; }));
}

// The attributes that tell a terminal's modes apart.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// A background program that writes to the terminal (under the TOSTOP the
// editor sets), changes its modes or reads it, while a line is edited:
// it stops there, the terminal and the line stay as they were, and the
// stop is told before the next prompt.
TEST_F(Jobs, ABackgroundProgramStopsAtTheTerminalWhileALineIsEdited) {
  const std::string gate = fix.path() + "/gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  // Each program goes to the terminal only once the test lets go of the
  // gate: one that went at once could stop before the prompt came back,
  // and be told of there, before any line was edited.
  struct Case {
    const char* what;
    std::string line;
    bool feed;  // the program writes what comes through the gate
  } cases[] = {
      {"writes", "cat " + gate, true},
      {"changes the modes", "probe after " + gate + " raw", false},
      {"reads", "probe after " + gate + " read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int held = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    PtyShell& sh = start({.splitStderr = true});
    const termios editing = sh.attrs();
    sh.run(c.line + " &");
    const pid_t pid = child(sh, c.line);
    // A reader that has not opened the gate yet would never see what the
    // test writes into it, nor wait for the test to let go.
    ASSERT_TRUE(proc::eventually([&] { return holds(pid, gate); }));
    sh.type("echo se");
    sh.readUntil("echo se");
    if (c.feed) {
      ASSERT_EQ(::write(held, "late\n", 5), 5);
    }
    ::close(held);
    ASSERT_TRUE(proc::eventually([&] { return proc::state(pid) == 'T'; }));
    EXPECT_TRUE(sameModes(sh.attrs(), editing));
    EXPECT_EQ(sh.err(), "");
    EXPECT_EQ(sh.result("en"), "seen\n");
    EXPECT_EQ(sh.err(), stopReport(1, c.line));
    EXPECT_EQ(sh.result("jobs"), stopped(1, c.line));
    // Told once.
    EXPECT_EQ(sh.result("echo again"), "again\n");
    EXPECT_EQ(sh.err(), stopReport(1, c.line));
  }
}

// Brought back, the writer that stopped writes at last.
TEST_F(Jobs, AWriterStoppedWhileALineIsEditedWritesOnceBroughtBack) {
  const std::string gate = fix.path() + "/gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const int held = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  PtyShell& sh = start();
  const std::string line = "cat " + gate;
  sh.run(line + " &");
  const pid_t pid = child(sh, line);
  ASSERT_TRUE(proc::eventually([&] { return holds(pid, gate); }));
  ASSERT_EQ(::write(held, "late\n", 5), 5);
  ::close(held);
  ASSERT_TRUE(proc::eventually([&] { return proc::state(pid) == 'T'; }));
  EXPECT_EQ(sh.output().find("late"), std::string::npos);
  EXPECT_EQ(sh.result(""), stopReport(1, line));
  EXPECT_EQ(sh.result("fg"), line + "\nlate\n");
  EXPECT_EQ(status(sh), "0\n");
  EXPECT_EQ(sh.result("jobs"), "");
}

// While a program runs in the foreground the terminal has the user's own
// modes again: a background writer stops then only where the user set
// tostop.
TEST_F(Jobs, WhileAProgramRunsABackgroundWriterStopsOnlyUnderTheUsersTostop) {
  const std::string gate = fix.path() + "/gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const std::string line = "cat " + gate;
  for (const bool tostop : {false, true}) {
    SCOPED_TRACE(tostop ? "tostop" : "-tostop");
    const int held = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    PtyShell& sh = start();
    sh.run(tostop ? "stty tostop" : "stty -tostop");
    sh.run(line + " &");
    const pid_t writer = child(sh, line);
    ASSERT_TRUE(proc::eventually([&] { return holds(writer, gate); }));
    sh.type("sleep 30\n");
    const pid_t sleeper = foreground(sh, "sleep 30");
    ASSERT_EQ(::write(held, "late\n", 5), 5);
    ::close(held);
    if (tostop) {
      EXPECT_TRUE(proc::eventually([&] { return proc::state(writer) == 'T'; }));
    } else {
      sh.readUntil("late\n");
      // Ended; collected once the foreground wait is over.
      EXPECT_TRUE(proc::eventually([&] { return proc::state(writer) == 'Z'; }));
    }
    ::kill(sleeper, SIGKILL);
    const std::string out = sh.waitPrompt();
    EXPECT_EQ(out.find(msg::kPrefix) != std::string::npos, tostop) << out;
    EXPECT_EQ(sh.result("jobs"), tostop ? stopped(1, line) : "");
  }
}

// A shell given SIGTTOU or SIGTTIN ignored passes it on so: the program
// changes the modes, or fails to read, and ends without stopping.
TEST_F(Jobs, ASignalGivenIgnoredLetsTheProgramGoOn) {
  struct Case {
    int signal;
    const char* line;
  } cases[] = {
      {SIGTTOU, "stty raw"},
      {SIGTTIN, "cat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const int sig = c.signal;
    PtyShell& sh = start({.splitStderr = true, .inChild = [sig] { ::signal(sig, SIG_IGN); }});
    sh.run(std::string(c.line) + " &");
    EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
    EXPECT_EQ(sh.result("jobs"), "");
    if (c.signal == SIGTTOU) {
      EXPECT_FALSE(sh.attrs().c_iflag & ICRNL) << "its modes stay";
    }
  }
}

// A program in raw mode that stops itself, as one that crashes under the
// suspend key before its handler runs: the prompt gets the terminal as it
// was before the program, so Enter runs the next line; `fg` gives the
// program its own modes again.
TEST_F(Jobs, AProgramStoppedInRawModeLeavesTheTerminalAsBeforeIt) {
  fix.write("bin/rawstop",
            "#!/bin/sh\nsaved=$(stty -g)\nstty raw -echo\nkill -STOP $$\n"
            "case $(stty -a) in *-icrnl*) echo raw again;; esac\nstty \"$saved\"\n",
            0755);
  PtyShell& sh = start();
  const termios editing = sh.attrs();
  sh.type("rawstop\n");
  EXPECT_THAT(sh.waitPrompt(), EndsWith(stopReport(1, "rawstop") + "$$ "));
  EXPECT_TRUE(sameModes(sh.attrs(), editing));
  // The carriage return of a real terminal's Enter.
  sh.type("echo in place\r");
  sh.readUntil("\nin place\n");
  sh.waitPrompt();
  EXPECT_EQ(sh.result("fg"), "rawstop\nraw again\n");
  EXPECT_EQ(status(sh), "0\n");
}

}  // namespace
}  // namespace mavok
