// The job module when memory runs short (operator new replaced for this
// program): a program that cannot become a job runs on, unlisted, and the
// job commands need no memory at all.
#include <signal.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "exec/children.hpp"
#include "exec/jobcontrol.hpp"
#include "failing_new.hpp"
#include "support/capture.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"

namespace mavok::jobs {
namespace {

namespace proc = test::proc;
using test::allocationFails;
using test::text;

void nothing() {}
constexpr Editor kNoEditor{nothing, nothing};

TEST(JobsWithoutMemory, AProgramThatCannotBeAJobRunsOnAndTheCommandsNeedNone) {
  char name[] = "child";
  char* argv[] = {name, nullptr};
  char jobs[] = "jobs", fg[] = "fg", bg[] = "bg";
  char* list[] = {jobs, nullptr};
  // One that runs in the background, one that stopped in the foreground,
  // each in a group of its own, and one that is a job already.
  pid_t pids[3];
  for (int i = 0; i < 3; ++i) {
    pids[i] = ::fork();
    if (pids[i] == 0) {
      ::setpgid(0, 0);
      if (i == 1) ::raise(SIGSTOP);
      ::pause();
      ::_exit(0);
    }
    ::setpgid(pids[i], pids[i]);
  }
  launched({pids[2], pids[2], false, argv}, true);
  ASSERT_TRUE(proc::eventually([&] { return proc::state(pids[1]) == 'T'; }));
  std::string out, err;
  {
    test::Capture cap(false);
    allocationFails = true;
    launched({pids[0], pids[0], false, argv}, true);
    launched({pids[1], pids[1], true, argv}, false);
    beforePrompt();
    command(list, kNoEditor);
    char* fgNone[] = {fg, name, nullptr};
    command(fgNone, kNoEditor);
    char* bgFirst[] = {bg, nullptr};
    command(bgFirst, kNoEditor);
    allocationFails = false;
    out = cap.out();
    err = cap.err();
  }
  EXPECT_EQ(out, "[1] " + text(msg::kJobRunning) + "\tchild\n");
  EXPECT_EQ(err, text(msg::kNoMemory) + text(msg::kNoMemory) + text(msg::kNoSuchJob, "child"));
  for (pid_t p : pids) ::kill(p, SIGKILL);
  for (pid_t p : pids) ASSERT_TRUE(proc::eventually([&] { return proc::state(p) == 'Z'; }));
  sigCHILD(SIGCHLD);
  test::Capture cap(false);
  command(list, kNoEditor);
  EXPECT_EQ(cap.out(), "");
  for (pid_t p : pids) EXPECT_EQ(proc::state(p), '?');
}

}  // namespace
}  // namespace mavok::jobs
