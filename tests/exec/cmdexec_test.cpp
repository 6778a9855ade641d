// Launch pieces run in this process: cmdExec where no child can be created
// (the shell says why, and leaves its signals, its mask and `status` as they
// were), and the child's closing of descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "exec/child.hpp"
#include "exec/exec.hpp"
#include "support/capture.hpp"
#include "support/messages_text.hpp"
#include "vars/vars.hpp"

namespace mavok {
namespace {

pid_t failingFork() {
  errno = EAGAIN;
  return -1;
}

void handler(int) {}

TEST(CmdExec, NoChildLeavesTheShellAsItWas) {
  const LaunchHooks saved = launchHooks;
  launchHooks = {failingFork};
  setvar("status", "41");

  struct sigaction mine {}, before {};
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
  const std::string once = test::text(msg::kSystemError, std::strerror(EAGAIN));
  EXPECT_EQ(err, once + once);
  EXPECT_EQ(findvar("status"), "41");

  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, handler);
  ::sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ::sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
  EXPECT_EQ(sigismember(&maskAfter, SIGCHLD), sigismember(&maskBefore, SIGCHLD));

  ::sigaction(SIGINT, &before, nullptr);
  launchHooks = saved;
}

// Without close_range the child closes what the kernel lists as open: more
// descriptors than one read of the list holds, and one far up.
TEST(ChildSide, ClosesEveryDescriptorAboveTwoByTheList) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int i = 0; i < 400; ++i) ::dup(0);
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
