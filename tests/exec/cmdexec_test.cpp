// Launch pieces run in this process: cmdExec where no child can be created
// (the shell says why, and leaves its signals, its mask and `status` as they
// were), the group of a background child that has not run yet, what the
// child has of the shell's signal handling when it executes, and the child's
// closing of descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "common/signals.hpp"
#include "exec/child.hpp"
#include "exec/exec.hpp"
#include "exec/search.hpp"
#include "support/capture.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/swapped.hpp"
#include "support/temp_dir.hpp"
#include "vars/vars.hpp"

// While set, every allocation of this process fails, as it does when the
// memory runs out.
constinit std::atomic<bool> starved{false};
struct Starved {
  Starved() { starved = true; }
  ~Starved() { starved = false; }
  Starved(const Starved&) = delete;
  Starved& operator=(const Starved&) = delete;
};

void* operator new(std::size_t n) {
  if (!starved.load())
    if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The compiler takes the pair for a mismatch where it inlines them; they are
// this process's own new and delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace mavok {
namespace {

namespace proc = test::proc;

pid_t failingFork() {
  errno = EAGAIN;
  return -1;
}
pid_t failingVfork(int (*)(void*), void*) {
  errno = EAGAIN;
  return -1;
}

// Whether this process has no child left, ended or not.
bool noChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

void handler(int) {}

TEST(CmdExec, NoChildLeavesTheShellAsItWas) {
  const LaunchHooks real = launchHooks;
  test::Swapped<LaunchHooks> hook(launchHooks, {failingFork, failingVfork});
  setvar("status", "41");

  struct sigaction mine {};
  struct sigaction before {};
  mine.sa_handler = handler;
  sigemptyset(&mine.sa_mask);
  ::sigaction(SIGINT, &mine, &before);
  ::signal(SIGQUIT, SIG_DFL);
  sigset_t maskBefore, maskAfter;
  ::sigprocmask(SIG_SETMASK, nullptr, &maskBefore);

  char name[] = "true";
  char* argv[] = {name, nullptr};
  char nowhere[] = "/nowhere/p";
  char* handedBack[] = {nowhere, nullptr};
  std::string err;
  {
    test::Capture cap(false);
    EXPECT_LT(cmdExec(name, argv, argv + 1, false).pid, 0);
    EXPECT_LT(cmdExec(name, argv, argv + 1, true).pid, 0);
    // The first child finds nothing and hands back; no copy can take over.
    launchHooks.vfork = real.vfork;
    EXPECT_LT(cmdExec(nowhere, handedBack, handedBack + 1, false).pid, 0);
    err = cap.err();
    EXPECT_EQ(cap.out(), "");
  }
  EXPECT_TRUE(noChildLeft());
  const std::string again = test::text(msg::kSystemError, std::strerror(EAGAIN));
  EXPECT_EQ(err, again + again + again);
  EXPECT_EQ(findvar("status"), "41");

  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, handler);
  ::sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // The launch holds every signal for a moment; none stays held.
  ::sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
  for (int s = 1; s < NSIG; ++s)
    EXPECT_EQ(sigismember(&maskAfter, s), sigismember(&maskBefore, s)) << s;

  ::sigaction(SIGINT, &before, nullptr);
}

// A job command may name the group of a background child that has not run
// yet: the shell puts the child in it itself.
TEST(CmdExec, ABackgroundChildLeadsItsGroupBeforeItRuns) {
  static int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  const auto heldFork = []() -> pid_t {
    const pid_t pid = ::fork();
    char c;
    if (pid == 0)
      while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
    return pid;
  };
  test::Swapped<LaunchHooks> hook(launchHooks, {heldFork, launchHooks.vfork});
  char name[] = "true";
  char* argv[] = {name, nullptr};
  const pid_t pid = cmdExec(name, argv, argv + 1, true).pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_EQ(::write(gate[1], "", 1), 1);
  ::waitpid(pid, nullptr, 0);
  ::close(gate[0]);
  ::close(gate[1]);
}

// The execute call, seen from the child just before it would replace
// itself: exit code 0 when no handler of the shell's is left, the mask is the
// shell's from before the launch and the child leads a group of its own;
// another code tells what was wrong. It only reads: in the foreground it
// shares the test's memory.
sigset_t launchMask;
int reportingExec(const char*, char* const*, char* const*) {
  for (int s : {SIGUSR1, SIGCHLD}) {
    struct sigaction now {};
    ::sigaction(s, nullptr, &now);
    if (now.sa_handler != SIG_DFL) ::_exit(10 + s);
  }
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&mask, s) != sigismember(&launchMask, s)) ::_exit(100 + s);
  ::_exit(::getpgrp() == ::getpid() ? 0 : 99);
}

TEST(CmdExec, TheChildKeepsNoHandlerOfTheShell) {
  test::Swapped<ExecHooks> hook(execHooks, {reportingExec, ::sleep});
  // A handler as the editor installs one, and one in the reaper's place.
  struct sigaction chld {};
  ::sigaction(SIGCHLD, nullptr, &chld);
  sig::catchSignal(SIGUSR1, handler, 0);
  sig::catchSignal(SIGCHLD, handler, SA_RESTART);
  // A mask of the shell's own, which the program must get back.
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ::sigprocmask(SIG_BLOCK, &usr2, nullptr);
  ::sigprocmask(SIG_SETMASK, nullptr, &launchMask);

  char name[] = "/nowhere/p";
  char* argv[] = {name, nullptr};
  setvar("status", "41");
  const Launched fg = cmdExec(name, argv, argv + 1, false);
  EXPECT_GT(fg.pid, 0);
  EXPECT_EQ(fg.group, fg.pid);
  EXPECT_EQ(findvar("status"), "0");
  const Launched bg = cmdExec(name, argv, argv + 1, true);
  const pid_t pid = bg.pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(bg.group, pid);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;

  // The shell's own handlers are untouched.
  struct sigaction now {};
  ::sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, handler);
  ::sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, handler);

  ::sigprocmask(SIG_UNBLOCK, &usr2, nullptr);
  sig::letGo(SIGUSR1);
  sig::letGo(SIGCHLD);
  ::sigaction(SIGCHLD, &chld, nullptr);
}

// A file that stays busy, with each execute attempt ("e") and each wait (its
// seconds) written to standard error, a pipe meanwhile: the child keeps no
// other descriptor, and the attempts of both children show in order.
int busyExec(const char*, char* const*, char* const*) {
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "e", 1);
  errno = ETXTBSY;
  return -1;
}
unsigned tracedSleep(unsigned seconds) {
  const char c = static_cast<char>('0' + seconds);
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, &c, 1);
  return 0;
}

class BusyLaunch : public ::testing::Test {
 protected:
  BusyLaunch() {
    EXPECT_EQ(::pipe2(trace, O_CLOEXEC | O_NONBLOCK), 0);
    setvar("status", "41");
  }
  ~BusyLaunch() override {
    ::close(trace[0]);
    ::close(trace[1]);
  }
  int launch() {
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(trace[1], STDERR_FILENO);
    const pid_t pid = cmdExec(name, argv, argv + 1, false).pid;
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    return pid;
  }
  std::string traced() {
    char buf[64];
    const ssize_t n = ::read(trace[0], buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  }

  test::Swapped<ExecHooks> hook{execHooks, {busyExec, tracedSleep}};
  int trace[2]{};
  char name[11] = "/nowhere/p";
  char* argv[2] = {name, nullptr};
};

TEST_F(BusyLaunch, TheFifthBusyFailureEndsTheSearchWithTheSystemsText) {
  // The message is the child's own, written to standard output.
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const int savedOut = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(out), STDOUT_FILENO);
  const pid_t pid = launch();
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedOut);
  EXPECT_GT(pid, 0);
  EXPECT_EQ(traced(), "e2e3e4e5e");
  EXPECT_EQ(findvar("status"), std::to_string(ETXTBSY));
  std::string written(256, '\0');
  written.resize(::pread(::fileno(out), written.data(), written.size(), 0));
  std::fclose(out);
  EXPECT_EQ(written, test::text(msg::kSystemError, std::strerror(ETXTBSY)));
}

// A launch needs no memory of its own: with none to be had, a foreground and
// a background program still start, and `status` still tells the outcome.
TEST(CmdExec, StartsAndWaitsWithNoMemoryToBeHad) {
  char probe[] = MAVOK_PROBE, code[] = "code", three[] = "3";
  char* argv[] = {probe, code, three, nullptr};
  setvar("status", "41");
  std::string out, err;
  Launched fg, bg;
  {
    test::Capture cap(false);
    {
      const Starved none;
      fg = cmdExec(probe, argv, argv + 3, false);
      bg = cmdExec(probe, argv, argv + 3, true);
    }
    out = cap.out();
    err = cap.err();
  }
  EXPECT_GT(fg.pid, 0);
  EXPECT_EQ(findvar("status"), "3");
  ASSERT_GT(bg.pid, 0);
  int st = 0;
  ASSERT_EQ(::waitpid(bg.pid, &st, 0), bg.pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 3) << st;
  EXPECT_EQ(out + err, "");
}

// A stop at each stage of a foreground launch before the program runs: the
// wait sees it as it sees a program stopped, and the shell goes on. The
// first child shares this process's memory, so a stop there is only
// recorded, and the shell sends it on once that child has executed the
// program or handed back; a copy that took over is stopped like a program.
// The stand-ins raise the signal where a key or a kill may find the child.
namespace stop {
int signal = SIGTSTP;
int calls = 0;  // counted in the first child, then in the copy's own
int stopAtCall = 0;
constexpr int kAtFallback = -1;  // at the interpreter of the "#!" fallback
int runsAtCall = 0;              // the candidate that executes the probe; 0: none
int failWith = ENOENT;
char probe[] = MAVOK_PROBE, pauses[] = "pause";
char* probeArgv[] = {probe, pauses, nullptr};

void here() { ::raise(signal); }
int exec(const char*, char* const* argv, char* const* envp) {
  const bool fallback = std::strcmp(argv[0], "Shellscript") == 0;
  if (++calls == stopAtCall || (stopAtCall == kAtFallback && fallback)) here();
  if (calls == runsAtCall) return ::execve(probe, probeArgv, envp);
  errno = fallback ? ENOENT : failWith;
  return -1;
}
unsigned sleep(unsigned) {
  here();
  return 0;
}
// The key that reaches the child as it begins, before it has done anything.
pid_t childFirst(int (*child)(void*), void* arg) {
  const pid_t pid = ::vfork();
  if (pid == 0) {
    here();
    ::_exit(child(arg));
  }
  return pid;
}
// The key that reaches the shell's group before the terminal is handed over.
pid_t shellAfter(int (*child)(void*), void* arg) {
  const pid_t pid = ::vfork();
  if (pid == 0) ::_exit(child(arg));
  here();
  return pid;
}
// A shell slow to go on after it made the copy: the copy gets as far as it
// can, a stop or its end, before the shell runs again.
pid_t forkThenFollowSlowly() {
  const pid_t pid = ::fork();
  if (pid > 0) {
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT);
  }
  return pid;
}
}  // namespace stop

TEST(CmdExec, AStopAtAnyStageBeforeTheProgramEndsTheWait) {
  test::TempDir dir;
  dir.write("script", "#!/nowhere/interpreter\n", 0755);
  dir.write("plain", "text\n", 0755);
  const std::string script = dir.path() + "/script", plain = dir.path() + "/plain";
  const LaunchHooks real = launchHooks;
  enum Who { program, copy };  // the probe, or the copy that took over
  struct Case {
    const char* stage;
    pid_t (*vfork)(int (*)(void*), void*);
    int stopAtCall;
    int runsAtCall;
    int failWith;
    const char* name;
    int signal;
    const char* status;
    Who stopped;
  } cases[] = {
      {"as the child begins", stop::childFirst, 0, 1, ENOENT, "p", SIGTSTP, "20", program},
      {"in the shell, before the hand-over", stop::shellAfter, 0, 1, ENOENT, "p", SIGTSTP, "20",
       program},
      {"at the first candidate", real.vfork, 1, 2, ENOENT, "p", SIGTSTP, "20", program},
      {"between two candidates", real.vfork, 3, 4, ENOENT, "p", SIGTSTP, "20", program},
      {"just before the candidate that runs", real.vfork, 4, 4, ENOENT, "p", SIGTSTP, "20",
       program},
      {"a terminal read's stop", real.vfork, 2, 3, ENOENT, "p", SIGTTIN, "21", program},
      {"a terminal write's stop", real.vfork, 2, 3, ENOENT, "p", SIGTTOU, "22", program},
      {"the interrupt key", real.vfork, 2, 3, ENOENT, "p", SIGINT, "130", program},
      {"then a busy file", real.vfork, 1, 0, ETXTBSY, "p", SIGTSTP, "20", copy},
      {"in the wait for a busy file", real.vfork, 0, 0, ETXTBSY, "p", SIGTSTP, "20", copy},
      {"then a \"#!\" script", real.vfork, 1, 0, ENOEXEC, script.c_str(), SIGTSTP, "20", copy},
      {"in the \"#!\" fallback", real.vfork, stop::kAtFallback, 0, ENOEXEC, script.c_str(), SIGTSTP,
       "20", copy},
      {"then a file of no format", real.vfork, 1, 0, ENOEXEC, plain.c_str(), SIGTSTP, "20", copy},
      {"then nothing found", real.vfork, 2, 0, ENOENT, "p", SIGTSTP, "20", copy},
  };
  test::Swapped<ExecHooks> execHook(execHooks, {stop::exec, stop::sleep});
  test::Swapped<LaunchHooks> launchHook(launchHooks, launchHooks);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nowhere/a:/nowhere/b:/nowhere/c:/nowhere/d", 1);
  const std::string self = proc::exe(::getpid());
  // Caught here, so that a stop the shell fails to pass on fails the case
  // instead of stopping the test; the children start with the default.
  sig::catchSignal(SIGTSTP, handler, 0);
  // The copies, again with a shell that follows only once each has got as
  // far as it can: what was recorded must stop it before its search goes
  // on, however soon that search would end.
  std::vector<Case> runs(std::begin(cases), std::end(cases));
  for (const Case& c : cases)
    if (c.stopped == copy) runs.push_back(c);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = runs[i];
    const bool slow = i >= std::size(cases);
    SCOPED_TRACE(std::string(c.stage) + (slow ? ", the shell slow after the copy" : ""));
    launchHooks.fork = slow ? stop::forkThenFollowSlowly : real.fork;
    launchHooks.vfork = c.vfork;
    stop::signal = c.signal;
    stop::calls = 0;
    stop::stopAtCall = c.stopAtCall;
    stop::runsAtCall = c.runsAtCall;
    stop::failWith = c.failWith;
    setvar("status", "41");
    char* argv[] = {const_cast<char*>(c.name), nullptr};
    const auto began = std::chrono::steady_clock::now();
    // A shell that waits for good is ended, and the test with it.
    ::alarm(10);
    const Launched child = cmdExec(c.name, argv, argv + 1, false);
    ::alarm(0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(findvar("status"), c.status);
    if (c.signal == SIGINT) {
      EXPECT_EQ(proc::state(child.pid), '?');
    } else {
      EXPECT_EQ(proc::state(child.pid), 'T');
      EXPECT_EQ(proc::exe(child.pid), c.stopped == program ? stop::probe : self);
      EXPECT_EQ(::getpgid(child.pid), child.group);
      EXPECT_EQ(child.pid == child.group, c.stopped == program);
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, nullptr, 0);
    }
    EXPECT_TRUE(noChildLeft());
  }
  sig::letGo(SIGTSTP);
  ::setenv("PATH", savedPath.c_str(), 1);
}

// Without close_range the child closes what the kernel lists as open: more
// descriptors than one read of the list holds, and one far up.
TEST(ChildSide, ClosesEveryDescriptorAboveTwoByTheList) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int i = 0; i < 400; ++i)
      if (::dup(0) < 0) ::_exit(254);
    ::dup2(0, 1000);
    closeInheritedByList();
    int left = 0;
    for (int fd = 3; fd <= 1000; ++fd) left += ::fcntl(fd, F_GETFD) != -1;
    const bool standardKept = ::fcntl(0, F_GETFD) != -1 && ::fcntl(2, F_GETFD) != -1;
    ::_exit(standardKept ? left : 255);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
}  // namespace mavok
