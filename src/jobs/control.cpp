#include "jobs/control.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <new>
#include <string>

#include "common/commands.hpp"
#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/terminal.hpp"
#include "jobs/table.hpp"
#include "vars/vars.hpp"

namespace mavok::jobs {

namespace {

// What the reaper collected and the table has not taken yet, oldest first,
// one entry per child: a later change of a child replaces its earlier one
// and moves to the end. Written by the handler alone; the main flow reads
// and empties it only while SIGCHLD is held, so the two never run at once.
struct Collected {
  pid_t pid;
  int status;
};
constexpr std::size_t kCollectedMax = 128;
constinit std::array<Collected, kCollectedMax> collected{};
constinit std::size_t collectedCount = 0;

void record(pid_t pid, int status) noexcept {
  std::size_t n = collectedCount;
  for (std::size_t i = 0; i < n; ++i) {
    if (collected[i].pid != pid) continue;
    for (std::size_t j = i + 1; j < n; ++j) collected[j - 1] = collected[j];
    --n;
    break;
  }
  collected[n] = {pid, status};
  collectedCount = n + 1;
}

constexpr int kChanges = WNOHANG | WUNTRACED | WCONTINUED;

// SIGCHLD held for one piece of the main flow.
class ChildrenHeld {
 public:
  ChildrenHeld() {
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, &before_);
  }
  ~ChildrenHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  ChildrenHeld(const ChildrenHeld&) = delete;
  ChildrenHeld& operator=(const ChildrenHeld&) = delete;

 private:
  sigset_t before_{};
};

Table& table() {
  static Table t;
  return t;
}

// Gives the table what the reaper collected. A child the reaper had no room
// for waits in the kernel and is collected here. SIGCHLD is held.
void collect() {
  const bool full = collectedCount == kCollectedMax;
  for (std::size_t i = 0; i < collectedCount; ++i)
    table().update(collected[i].pid, collected[i].status);
  collectedCount = 0;
  if (!full) return;
  int st = 0;
  for (pid_t pid; (pid = ::waitpid(-1, &st, kChanges)) > 0;) table().update(pid, st);
}

// The group the terminal goes back to: the shell's own, as it found it.
pid_t shellGroup() {
  static const pid_t group = ::getpgrp();
  return group;
}

// The report the next prompt gives of a stop in the foreground; empty when
// there is none.
std::string stopReport;
// Lines begun, and the line that warned of stopped jobs (0: none).
unsigned long lines = 0;
unsigned long warnedAt = 0;

// A job's line: its number, its state and its command.
std::string jobLine(const Job& job) {
  std::string line = "[" + std::to_string(job.number) + "] ";
  line += job.state == State::stopped ? msg::kJobStopped.all() : msg::kJobRunning.all();
  line += '\t';
  line += job.command;
  line += '\n';
  return line;
}

// `job` stopped in the foreground: the next prompt says so.
void stoppedHere(Job& job, const termios* modes) {
  table().stopped(job, modes);
  try {
    stopReport = std::string(msg::kPrefix) + jobLine(job);
  } catch (const std::bad_alloc&) {
    stopReport.clear();
  }
}

int waitFor(pid_t pid) {
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid, &st, WUNTRACED);
  while (r < 0 && errno == EINTR);
  return r == pid ? st : -1;
}

// The terminal goes to `group` until `pid` ends or stops; `modes` gets the
// attributes it left there when it stopped. `resume`: the group is stopped
// and continues once it has the terminal. The wait status, or -1.
int handOver(pid_t pid, pid_t group, bool resume, termios& modes, bool& haveModes) {
  const int tty = terminal();
  if (tty >= 0) ::tcsetpgrp(tty, group);
  if (resume) ::kill(-group, SIGCONT);
  const int st = waitFor(pid);
  haveModes = st != -1 && WIFSTOPPED(st) && tty >= 0 && ::tcgetattr(tty, &modes) == 0;
  if (tty >= 0) ::tcsetpgrp(tty, shellGroup());
  return st;
}

// The job a command names, or the one a bare command takes; null, with the
// message, when there is none.
Job* pick(const char* name) {
  if (!name) {
    Job* job = table().current();
    if (!job) msg::say(io::err, msg::kNoJobs);
    return job;
  }
  Job* job = table().find(jobNumber(name));
  if (!job) msg::say(io::err, msg::kNoSuchJob, name);
  return job;
}

void list() {
  ChildrenHeld held;
  collect();
  for (const Job& job : table().all()) io::put(jobLine(job));
  msg::sendOutput();
}

void toForeground(const char* name, void (*leaveTerminal)()) {
  ChildrenHeld held;
  collect();
  Job* job = pick(name);
  if (!job) return;
  io::put(job->command);
  io::put('\n');
  msg::sendOutput();
  leaveTerminal();
  const int tty = terminal();
  // Its modes go in once what was written under the shell's has left.
  if (tty >= 0 && job->hasModes) ::tcsetattr(tty, TCSADRAIN, &job->modes);
  const pid_t pid = job->pid;
  table().running(*job);
  termios modes{};
  bool haveModes = false;
  const int st = handOver(pid, job->group, true, modes, haveModes);
  if (st != -1 && WIFSTOPPED(st)) stoppedHere(*job, haveModes ? &modes : nullptr);
  else if (st != -1) table().update(pid, st);
  setvar("status", std::to_string(statusOf(st)));
}

void toBackground(const char* name) {
  ChildrenHeld held;
  collect();
  Job* job = pick(name);
  if (!job || job->state != State::stopped) return;
  ::kill(-job->group, SIGCONT);
  table().running(*job);
  io::put("[" + std::to_string(job->number) + "] " + job->command + " &\n");
  msg::sendOutput();
}

}  // namespace

void sigCHILD(int) {
  const int saved = errno;
  // Only as many as the record has room for: the rest wait in the kernel
  // until the main flow collects them.
  while (collectedCount < kCollectedMax) {
    int st = 0;
    const pid_t pid = ::waitpid(-1, &st, kChanges);
    if (pid <= 0) break;
    record(pid, st);
  }
  errno = saved;
}

int statusOf(int waitStatus) {
  if (waitStatus == -1) return kWaitFailedStatus;
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A killed program must not look like one that succeeded.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  if (WIFSTOPPED(waitStatus)) return WSTOPSIG(waitStatus);
  return kWaitFailedStatus;
}

int foreground(Process p, char* const* argv) {
  termios modes{};
  bool haveModes = false;
  const int st = handOver(p.pid, p.group, false, modes, haveModes);
  if (st != -1 && WIFSTOPPED(st)) {
    // The numbers of jobs that ended meanwhile are free.
    collect();
    try {
      Job& job = table().add(p.pid, p.group, commandText(argv), State::running);
      stoppedHere(job, haveModes ? &modes : nullptr);
    } catch (const std::bad_alloc&) {
      msg::say(io::err, msg::kNoMemory);
    }
  }
  return st;
}

void background(Process p, char* const* argv) {
  try {
    table().add(p.pid, p.group, commandText(argv), State::running);
  } catch (const std::bad_alloc&) {
    msg::say(io::err, msg::kNoMemory);
  }
  // Keeps the reaper's record from filling up while nobody asks for the jobs.
  ChildrenHeld held;
  collect();
}

bool isCommand(std::string_view name) {
  return std::find(kJobCommandNames.begin(), kJobCommandNames.end(), name) !=
         kJobCommandNames.end();
}

void command(char* const* argv, void (*leaveTerminal)()) {
  const std::string_view name = argv[0];
  if (name == "jobs") list();
  else if (name == "fg") toForeground(argv[1], leaveTerminal);
  else if (name == "bg") toBackground(argv[1]);
}

void beforePrompt() {
  ++lines;
  if (stopReport.empty()) return;
  msg::say(io::err, stopReport);
  stopReport.clear();
}

bool mayEnd() {
  ChildrenHeld held;
  collect();
  if (!table().anyStopped()) return true;
  if (warnedAt == 0 || warnedAt + 1 != lines) {
    warnedAt = lines;
    msg::say(io::err, msg::kStoppedJobs);
    return false;
  }
  // None is left stopped: a hang-up ends most, and the continue lets each
  // see it; one that ignores the hang-up runs on.
  for (const Job& job : table().all()) {
    if (job.state != State::stopped) continue;
    ::kill(-job.group, SIGHUP);
    ::kill(-job.group, SIGCONT);
  }
  return true;
}

}  // namespace mavok::jobs
