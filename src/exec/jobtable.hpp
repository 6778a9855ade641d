// The jobs: programs started with "&" and programs stopped in the
// foreground, each under a number, until they end.
//
// Plain data kept by the main flow alone; what the reaper collects reaches
// it through `update`, outside any signal handler.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mavok::jobs {

enum class State { running, stopped };

struct Job {
  int number = 0;
  pid_t pid = 0;    // the process whose end gives `status`: a pipeline's last
  pid_t group = 0;  // its process group, which the signals and the terminal go to
  // Its processes that have not ended, in order; for a program alone, `pid`.
  std::vector<pid_t> members;
  std::string command;
  State state = State::running;
  // The terminal's attributes as the job left them when it stopped in the
  // foreground; it gets them back when it returns there.
  bool hasModes = false;
  termios modes{};
  // A stop the user has not been told of: by the report before a prompt,
  // or by `jobs`.
  bool stopUntold = false;
  unsigned long startedAt = 0;  // when it entered the table
  unsigned long stoppedAt = 0;  // when it last stopped
};

class Table {
 public:
  // Enters a job under the smallest number no job holds, from 1. A stopped
  // job counts as the one stopped last. References to other jobs stay valid
  // only until the next add. `members`: its processes, in order, when there
  // are several; empty for `pid` alone.
  Job& add(pid_t pid, pid_t group, std::string command, State state,
           std::span<const pid_t> members = {});

  // Applies what a wait reported for `pid`: the end of a job's last process
  // removes the job, a stop makes it the job stopped last, a continue makes
  // it run. Nothing for a process of no job.
  void update(pid_t pid, int waitStatus);

  // `modes`: the terminal's attributes at a stop in the foreground; null for
  // a stop elsewhere, after which the job gets the terminal as it is.
  void stopped(Job& job, const termios* modes);
  void running(Job& job) {
    job.state = State::running;
    job.stopUntold = false;
  }

  Job* find(int number);
  // The job `pid` is a process of.
  Job* withPid(pid_t pid);
  // What a command without an argument takes: the job that stopped last,
  // else the job started last; null when there is none.
  Job* current();
  bool anyStopped() const;
  // Every job, smallest number first.
  const std::vector<Job>& all() const { return jobs_; }
  std::span<Job> all() { return jobs_; }

 private:
  std::vector<Job> jobs_;  // by number
  unsigned long clock_ = 0;
};

// The number a job name stands for: the number itself or "%" and the number,
// in decimal digits. 0 for anything else.
int jobNumber(std::string_view name);

// A command as a job remembers it: the name and the arguments, joined by
// single blanks. `argv` is null-terminated.
std::string commandText(const char* const* argv);

}  // namespace mavok::jobs
