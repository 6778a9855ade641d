// The job table by itself: numbers, states, the job a bare command takes,
// and the names and texts of jobs.
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exec/jobtable.hpp"

namespace mavok::jobs {
namespace {

using ::testing::ElementsAreArray;

const int kExited = W_EXITCODE(0, 0);
const int kKilled = W_EXITCODE(0, SIGKILL);
const int kStopped = W_STOPCODE(SIGTSTP);
const int kContinued = 0xffff;  // what a wait reports with WCONTINUED

// Number and process of every job, in the table's order.
std::vector<std::pair<int, pid_t>> numbers(const Table& t) {
  std::vector<std::pair<int, pid_t>> out;
  for (const Job& j : t.all()) out.emplace_back(j.number, j.pid);
  return out;
}

TEST(JobTable, TakesTheSmallestFreeNumberAndFreesItAtTheEnd) {
  Table t;
  for (pid_t pid : {101, 102, 103, 104}) t.add(pid, pid, "p", State::running);
  t.update(102, kExited);
  t.update(104, kKilled);
  t.update(101, kStopped);  // a stop keeps the number
  EXPECT_THAT(numbers(t), ElementsAreArray({std::pair{1, 101}, {3, 103}}));
  t.add(105, 105, "p", State::running);
  t.add(106, 106, "p", State::stopped);
  t.add(107, 107, "p", State::running);
  EXPECT_THAT(numbers(t),
              ElementsAreArray({std::pair{1, 101}, {2, 105}, {3, 103}, {4, 106}, {5, 107}}));
  t.update(101, kExited);
  t.update(103, kExited);
  t.add(108, 108, "p", State::running);
  EXPECT_THAT(numbers(t), ElementsAreArray({std::pair{1, 108}, {2, 105}, {4, 106}, {5, 107}}));
  // A process that is no job changes nothing.
  t.update(999, kExited);
  EXPECT_EQ(t.all().size(), 4U);
}

TEST(JobTable, FollowsStopsAndContinues) {
  Table t;
  Job& j = t.add(200, 199, "vi notes", State::running);
  EXPECT_EQ(j.group, 199);
  EXPECT_EQ(j.command, "vi notes");
  struct Step {
    int waitStatus;
    State state;
    bool anyStopped;
  } steps[] = {
      {kStopped, State::stopped, true},
      {kContinued, State::running, false},
      {W_STOPCODE(SIGTTIN), State::stopped, true},
  };
  for (const Step& s : steps) {
    t.update(200, s.waitStatus);
    ASSERT_NE(t.find(1), nullptr);
    EXPECT_EQ(t.find(1)->state, s.state) << s.waitStatus;
    EXPECT_EQ(t.anyStopped(), s.anyStopped) << s.waitStatus;
  }
  EXPECT_EQ(t.withPid(200), t.find(1));
  EXPECT_EQ(t.withPid(199), nullptr);
  EXPECT_EQ(t.find(2), nullptr);
}

TEST(JobTable, TheModesOfAStopInTheForegroundLastUntilTheNextStop) {
  Table t;
  Job& j = t.add(300, 300, "less", State::running);
  EXPECT_FALSE(j.hasModes);
  termios raw{};
  raw.c_lflag = ISIG;
  t.stopped(j, &raw);
  EXPECT_TRUE(j.hasModes);
  EXPECT_EQ(j.modes.c_lflag, tcflag_t{ISIG});
  t.update(300, kContinued);
  EXPECT_TRUE(j.hasModes) << "continued, it has not stopped again";
  t.update(300, W_STOPCODE(SIGTTOU));
  EXPECT_FALSE(j.hasModes) << "stopped in the background";
}

// Each case starts jobs 1, 2 and 3 in that order and then does what it says;
// the job a bare command takes is the one stopped last, else the one
// started last.
TEST(JobTable, TheCurrentJobIsTheOneStoppedLastElseTheOneStartedLast) {
  struct Case {
    const char* what;
    std::vector<std::pair<pid_t, int>> reports;  // process, wait status
    int current;
  } cases[] = {
      {"all running", {}, 3},
      {"one stopped", {{401, kStopped}}, 1},
      {"stops in an order of their own", {{402, kStopped}, {401, kStopped}}, 1},
      {"the later stop again", {{401, kStopped}, {402, kStopped}}, 2},
      {"stopped one continued", {{402, kStopped}, {402, kContinued}}, 3},
      {"stopped again after another", {{401, kStopped}, {402, kStopped}, {401, kStopped}}, 1},
      {"the last started ended", {{403, kExited}}, 2},
      {"the stopped one ended", {{401, kStopped}, {401, kExited}}, 3},
  };
  for (const Case& c : cases) {
    Table t;
    for (pid_t pid : {401, 402, 403}) t.add(pid, pid, "p", State::running);
    for (auto [pid, st] : c.reports) t.update(pid, st);
    ASSERT_NE(t.current(), nullptr) << c.what;
    EXPECT_EQ(t.current()->number, c.current) << c.what;
  }
  Table none;
  EXPECT_EQ(none.current(), nullptr);
  // A job that entered the table stopped is the one stopped last.
  none.add(501, 501, "p", State::running);
  none.add(502, 502, "p", State::stopped);
  none.add(503, 503, "p", State::running);
  EXPECT_EQ(none.current()->number, 2);
  // Numbers reused are not the order of starting.
  none.update(502, kExited);
  none.update(501, kExited);
  none.add(504, 504, "p", State::running);
  EXPECT_EQ(none.current()->pid, 504);
}

TEST(JobName, IsTheNumberWithOrWithoutAPercentSign) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"1", 1},
      {"%1", 1},
      {"12", 12},
      {"%12", 12},
      {"007", 7},
      {"0", 0},
      {"%0", 0},
      {"", 0},
      {"%", 0},
      {"%%", 0},
      {"%%1", 0},
      {"-1", 0},
      {"+1", 0},
      {"1x", 0},
      {"x1", 0},
      {" 1", 0},
      {"1 ", 0},
      {"%-1", 0},
      {"99999999999999", 0},
      {"2147483647", 2147483647},
      {"1%", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(jobNumber(c.name), c.number) << '"' << c.name << '"';
}

TEST(CommandText, JoinsTheNameAndArgumentsBySingleBlanks) {
  struct Case {
    std::vector<const char*> argv;
    const char* text;
  } cases[] = {
      {{"vi"}, "vi"},
      {{"sleep", "30"}, "sleep 30"},
      {{"printf", "a  b", "", "c"}, "printf a  b  c"},
  };
  for (Case& c : cases) {
    c.argv.push_back(nullptr);
    EXPECT_EQ(commandText(c.argv.data()), c.text);
  }
}

}  // namespace
}  // namespace mavok::jobs
