// The reaper and what it keeps, in this process with children of the
// test's own, and `status` for each way a wait ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exec/children.hpp"
#include "support/proc.hpp"

namespace mavok {
namespace {

namespace proc = test::proc;
using ::testing::ElementsAreArray;

// Every change the reaper kept, and then what it had no room for.
std::vector<std::pair<pid_t, int>> taken() {
  std::vector<std::pair<pid_t, int>> out;
  takeCollected([&](pid_t pid, int st) { out.emplace_back(pid, st); });
  return out;
}

pid_t ending(int code) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(code);
  return pid;
}

// The reaper runs between any two instructions of the shell, also between a
// failed call and the code that reads its errno: it collects every child
// that has ended, none or many, and leaves errno as it found it.
TEST(Reaper, CollectsEveryEndedChildAndLeavesErrnoAsItFoundIt) {
  for (const int ended : {0, 1, 3}) {
    SCOPED_TRACE(ended);
    std::vector<pid_t> children(static_cast<std::size_t>(ended));
    for (pid_t& c : children) c = ending(0);
    for (pid_t c : children) ASSERT_TRUE(proc::eventually([&] { return proc::state(c) == 'Z'; }));
    errno = EILSEQ;
    sigCHILD(SIGCHLD);
    EXPECT_EQ(errno, EILSEQ);
    for (pid_t c : children) EXPECT_EQ(proc::state(c), '?') << "child " << c << " left";
    EXPECT_EQ(taken().size(), children.size());
  }
}

// One entry per child, its latest change, in the order of the changes: a
// child stopped, then another ended, then the first continued.
TEST(Reaper, KeepsTheLatestChangeOfEachChildInTheirOrder) {
  const pid_t stopping = ::fork();
  if (stopping == 0) {
    ::raise(SIGSTOP);
    ::_exit(4);
  }
  ASSERT_TRUE(proc::eventually([&] { return proc::state(stopping) == 'T'; }));
  sigCHILD(SIGCHLD);
  const pid_t ended = ending(3);
  ASSERT_TRUE(proc::eventually([&] { return proc::state(ended) == 'Z'; }));
  sigCHILD(SIGCHLD);
  ::kill(stopping, SIGCONT);
  ASSERT_TRUE(proc::eventually([&] { return proc::state(stopping) == 'Z'; }));
  sigCHILD(SIGCHLD);
  EXPECT_THAT(taken(), ElementsAreArray({std::pair{ended, W_EXITCODE(3, 0)},
                                         std::pair{stopping, W_EXITCODE(4, 0)}}));
  EXPECT_THAT(taken(), ElementsAreArray(std::vector<std::pair<pid_t, int>>{}));
}

// The kernel counts a change before it signals the parent, and a program
// seen stopped before a line is entered must be told of after it: what the
// reaper was not run for yet is taken from the kernel, after what it kept.
TEST(Reaper, AChangeItWasNotRunForYetIsTakenAfterWhatItKept) {
  const pid_t ended = ending(3);
  ASSERT_TRUE(proc::eventually([&] { return proc::state(ended) == 'Z'; }));
  sigCHILD(SIGCHLD);
  const pid_t stopping = ::fork();
  if (stopping == 0) {
    ::raise(SIGSTOP);
    ::_exit(4);
  }
  ASSERT_TRUE(proc::eventually([&] { return proc::state(stopping) == 'T'; }));
  EXPECT_THAT(taken(), ElementsAreArray({std::pair{ended, W_EXITCODE(3, 0)},
                                         std::pair{stopping, W_STOPCODE(SIGSTOP)}}));
  EXPECT_THAT(taken(), ElementsAreArray(std::vector<std::pair<pid_t, int>>{}));
  ::kill(stopping, SIGKILL);
  ::waitpid(stopping, nullptr, 0);
}

// More children end than the reaper has room for: the rest wait in the
// kernel, and the main flow collects them; none is lost or given twice.
TEST(Reaper, WhatItHasNoRoomForWaitsToBeTaken) {
  std::vector<std::pair<pid_t, int>> expected;
  for (std::size_t i = 0; i < kCollectedMax + 5; ++i) {
    const int code = static_cast<int>(i % 200);
    expected.emplace_back(ending(code), W_EXITCODE(code, 0));
    // One at a time, so that the order of collection is known.
    ASSERT_TRUE(proc::eventually([&] { return proc::state(expected.back().first) == 'Z'; }));
    sigCHILD(SIGCHLD);
  }
  for (std::size_t i = kCollectedMax; i < expected.size(); ++i)
    EXPECT_EQ(proc::state(expected[i].first), 'Z') << "collected with no room to keep it";
  EXPECT_THAT(taken(), ElementsAreArray(expected));
}

TEST(LaunchStatus, TellsHowTheProgramFinished) {
  struct Case {
    bool waited;
    int waitStatus;
    int status;
  } cases[] = {
      {true, 0 << 8, 0},
      {true, 1 << 8, 1},
      {true, 255 << 8, 255},
      {true, SIGKILL, 128 + SIGKILL},
      {true, SIGTERM | 0x80, 128 + SIGTERM},  // with a core dump
      {true, (SIGTSTP << 8) | 0x7f, 20},
      {true, (SIGSTOP << 8) | 0x7f, 19},
      {true, (SIGTTIN << 8) | 0x7f, 21},
      {false, 0, kWaitFailedStatus},
  };
  for (const Case& c : cases)
    EXPECT_EQ(launchStatus(c.waited, c.waitStatus), c.status) << c.waitStatus;
}

}  // namespace
}  // namespace mavok
