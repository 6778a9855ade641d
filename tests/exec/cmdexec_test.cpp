// Launch pieces run in this process: cmdExec where no child can be created
// (the shell says why, and leaves its signals, its mask and `status` as they
// were), what the child has of the shell's signal handling when it executes,
// and the child's closing of descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "common/signals.hpp"
#include "exec/child.hpp"
#include "exec/exec.hpp"
#include "exec/search.hpp"
#include "support/capture.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "vars/vars.hpp"

namespace mavok {
namespace {

namespace proc = test::proc;

pid_t failingFork() {
  errno = EAGAIN;
  return -1;
}

pid_t failingVfork(int (*)(void*), void*) {
  errno = ENOMEM;
  return -1;
}

void handler(int) {}

TEST(CmdExec, NoChildLeavesTheShellAsItWas) {
  const LaunchHooks saved = launchHooks;
  launchHooks = {failingFork, failingVfork};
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
  std::string err;
  {
    test::Capture cap(false);
    EXPECT_LT(cmdExec(name, argv, argv + 1, false), 0);
    EXPECT_LT(cmdExec(name, argv, argv + 1, true), 0);
    err = cap.err();
    EXPECT_EQ(cap.out(), "");
  }
  EXPECT_EQ(err, test::text(msg::kSystemError, std::strerror(ENOMEM)) +
                     test::text(msg::kSystemError, std::strerror(EAGAIN)));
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
  launchHooks = saved;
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
  const ExecHooks saved = execHooks;
  execHooks.exec = reportingExec;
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
  EXPECT_GT(cmdExec(name, argv, argv + 1, false), 0);
  EXPECT_EQ(findvar("status"), "0");
  const pid_t pid = cmdExec(name, argv, argv + 1, true);
  ASSERT_GT(pid, 0);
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
  ::sigaction(SIGCHLD, &chld, nullptr);
  ::signal(SIGUSR1, SIG_DFL);
  sigdelset(&sig::caught, SIGUSR1);
  sigdelset(&sig::caught, SIGCHLD);
  execHooks = saved;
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
    execHooks = {busyExec, tracedSleep};
    setvar("status", "41");
  }
  ~BusyLaunch() override {
    execHooks = savedExec;
    launchHooks = savedLaunch;
    ::close(trace[0]);
    ::close(trace[1]);
  }
  int launch() {
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(trace[1], STDERR_FILENO);
    const int pid = cmdExec(name, argv, argv + 1, false);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    return pid;
  }
  std::string traced() {
    char buf[64];
    const ssize_t n = ::read(trace[0], buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  }

  const ExecHooks savedExec = execHooks;
  const LaunchHooks savedLaunch = launchHooks;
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

TEST_F(BusyLaunch, NoCopyToWaitInLeavesTheShellAsItWas) {
  launchHooks.fork = failingFork;
  std::string err;
  {
    test::Capture cap(false);
    EXPECT_LT(launch(), 0);
    err = cap.err();
  }
  EXPECT_EQ(traced(), "e") << "the first child tried once and waited for nothing";
  EXPECT_EQ(err, test::text(msg::kSystemError, std::strerror(EAGAIN)));
  EXPECT_EQ(findvar("status"), "41");
  EXPECT_TRUE(proc::children(::getpid()).empty()) << "the first child is collected";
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
