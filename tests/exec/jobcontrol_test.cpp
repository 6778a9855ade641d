// The job commands in this process, with children of the test's own: what
// the reaper collects reaches the table however much it is, and leaving
// with a stopped job hangs it up.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "exec/children.hpp"
#include "exec/jobcontrol.hpp"
#include "support/capture.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"

namespace mavok::jobs {
namespace {

namespace proc = test::proc;
using test::text;

// A pipe whose write end the test holds: its children wait until it closes.
class Gate {
 public:
  Gate() { EXPECT_EQ(::pipe(fd_), 0); }
  ~Gate() {
    close();
    ::close(fd_[0]);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  void close() {
    if (fd_[1] >= 0) ::close(fd_[1]);
    fd_[1] = -1;
  }

  // A child in a group of its own that waits until the gate closes, then
  // ends; or, with `stop`, stops itself first.
  pid_t child(bool stop = false) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::close(fd_[1]);
      if (stop) ::raise(SIGSTOP);
      char c;
      while (::read(fd_[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::setpgid(pid, pid);
    return pid;
  }

 private:
  int fd_[2] = {-1, -1};
};

void nothing() {}
constexpr Editor kNoEditor{nothing, nothing};

// What a job command writes, standard error after standard output.
std::string run(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  test::Capture cap(false);
  command(const_cast<char* const*>(argv.data()), kNoEditor);
  return cap.out() + cap.err();
}

// A job started in the background as "child" that stopped, as the table
// has it; 0 when it did not stop.
pid_t stoppedJob(const Gate& gate) {
  char name[] = "child";
  char* argv[] = {name, nullptr};
  const pid_t pid = gate.child(true);
  launched({pid, pid, false, argv}, true);
  if (!proc::eventually([&] { return proc::state(pid) == 'T'; })) return 0;
  sigCHILD(SIGCHLD);
  return pid;
}

// More background jobs end at once than the reaper has room to record: it
// leaves the rest to the main flow, which collects them all, and every
// number comes free.
TEST(Reaper, WhatItHasNoRoomForIsCollectedLater) {
  constexpr int kJobs = 300;
  Gate gate;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  std::vector<pid_t> children;
  for (int i = 0; i < kJobs; ++i) {
    children.push_back(gate.child());
    launched({children.back(), children.back(), false, argv}, true);
  }
  const std::string all = run({"jobs"});
  EXPECT_EQ(all.substr(0, all.find('\n') + 1), "[1] " + text(msg::kJobRunning) + "\tchild\n");
  EXPECT_EQ(all.substr(all.rfind('[')), "[300] " + text(msg::kJobRunning) + "\tchild\n");
  gate.close();
  for (pid_t c : children) ASSERT_TRUE(proc::eventually([&] { return proc::state(c) == 'Z'; }));
  sigCHILD(SIGCHLD);
  EXPECT_EQ(run({"jobs"}), "");
  for (pid_t c : children) EXPECT_EQ(proc::state(c), '?') << "child " << c << " left";
}

// A job stopped from elsewhere, continued by `bg`, then ended.
TEST(Reaper, RecordsStopsAndContinues) {
  Gate gate;
  const pid_t pid = stoppedJob(gate);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(run({"jobs"}), "[1] " + text(msg::kJobStopped) + "\tchild\n");
  EXPECT_EQ(run({"bg"}), "[1] child &\n");
  EXPECT_EQ(run({"jobs"}), "[1] " + text(msg::kJobRunning) + "\tchild\n");
  // The continue the reaper sees changes nothing.
  ASSERT_TRUE(proc::eventually([&] { return proc::state(pid) == 'S'; }));
  sigCHILD(SIGCHLD);
  EXPECT_EQ(run({"jobs"}), "[1] " + text(msg::kJobRunning) + "\tchild\n");
  EXPECT_EQ(run({"bg", "%1"}), "");
  gate.close();
  ASSERT_TRUE(proc::eventually([&] { return proc::state(pid) == 'Z'; }));
  sigCHILD(SIGCHLD);
  EXPECT_EQ(run({"jobs"}), "");
  EXPECT_EQ(run({"bg"}), text(msg::kNoJobs));
}

// Only the line right after the one that warned may end the shell; after a
// line between, or on the same line again, the warning comes again.
TEST(Leaving, WarnsOnceThenHangsUpTheStoppedJobs) {
  Gate gate;
  const pid_t pid = stoppedJob(gate);
  ASSERT_GT(pid, 0);
  const std::string warning = text(msg::kStoppedJobs);
  struct Step {
    int prompts;  // lines begun before the attempt
    bool mayEnd;
  } steps[] = {{1, false}, {2, false}, {0, false}, {1, true}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.prompts; ++i) beforePrompt();
    test::Capture cap(false);
    EXPECT_EQ(mayEnd(), s.mayEnd);
    EXPECT_EQ(cap.err(), s.mayEnd ? "" : warning);
  }
  // Continued, it would wait at the gate: it ended of the hang-up.
  ASSERT_TRUE(proc::eventually([&] { return proc::state(pid) == 'Z'; }));
  sigCHILD(SIGCHLD);
  EXPECT_EQ(run({"jobs"}), "");
  test::Capture cap(false);
  EXPECT_TRUE(mayEnd()) << "no job is stopped";
  EXPECT_EQ(cap.err(), "");
}

}  // namespace
}  // namespace mavok::jobs
