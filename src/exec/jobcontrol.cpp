#include "exec/jobcontrol.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/commands.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "exec/children.hpp"
#include "exec/jobtable.hpp"

namespace mavok::jobs {

namespace {

// Signals held for one piece of the main flow: those the launch holds until
// its wait is over (the reaper's), so that the table and what the reaper kept
// agree; or all of them, for the hand-over of `fg`.
class Held {
 public:
  explicit Held(bool all) {
    sigset_t set = sig::heldUntilWaited();
    if (all) sigfillset(&set);
    ::sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~Held() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_{};
};

Table& table() {
  static Table t;
  return t;
}

// Takes in what the reaper kept. What the processes of `newcomer`, a job not
// in the table yet, did meanwhile is handed back instead, for once it is.
std::vector<std::pair<pid_t, int>> collect(std::span<const pid_t> newcomer = {}) {
  std::vector<std::pair<pid_t, int>> early;
  takeCollected([&](pid_t pid, int st) {
    if (std::find(newcomer.begin(), newcomer.end(), pid) != newcomer.end())
      early.emplace_back(pid, st);
    else table().update(pid, st);
  });
  return early;
}

// Lines begun, and the line that warned of stopped jobs (0: none).
unsigned long lines = 0;
unsigned long warnedAt = 0;

// "[%d] " with a job's number, handed to `out`.
template <typename Out>
void numbered(const Job& job, Out out) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, job.number).ptr;
  out("[");
  out(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  out("] ");
}

// A job's line as `jobs` writes it, "[%d] %s\t%s\n" with its number, its
// state and its command, handed to `out` piece by piece.
template <typename Out>
void jobLine(const Job& job, Out out) {
  const msg::Message state = job.state == State::stopped ? msg::kJobStopped : msg::kJobRunning;
  numbered(job, out);
  out(state.head());
  out("\t");
  out(job.command);
  out("\n");
}

void put(std::string_view text) { io::put(text); }

// `job` stopped in the foreground: it keeps the attributes it left on the
// terminal, and the next prompt says so.
void stoppedHere(Job& job) { table().stopped(job, modesAtStop()); }

// "mavok: [%d] остановлена\t%s\n" for each job whose stop nobody was told
// of yet, background ones too (stopped at the terminal while a line was
// edited). Each in one message, so no other output splits it; short of
// memory for one, it is told as it is in `jobs` only.
void tellStops() {
  std::string report;
  for (Job& job : table().all()) {
    if (job.state != State::stopped || !job.stopUntold) continue;
    job.stopUntold = false;
    try {
      report.clear();
      jobLine(job, [&](std::string_view part) { report += part; });
    } catch (const std::bad_alloc&) {
      continue;
    }
    msg::say(io::err, msg::kStopReport, report);
  }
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
  const Held held(false);
  collect();
  for (Job& job : table().all()) {
    jobLine(job, put);
    job.stopUntold = false;
  }
  msg::sendOutput();
}

// As a launch in the foreground: the terminal as the user had it, the job's
// own modes where it stopped in the foreground, the same hand-over and wait.
void toForeground(const char* name, Editor editor) {
  editor.leaveTerminal();
  const Held held(true);
  collect();
  Job* job = pick(name);
  if (!job) return;
  editor.foregroundRan();
  io::put(job->command);
  io::put('\n');
  msg::sendOutput();
  table().running(*job);
  // The table may drop the job while the waits are taken in: what they need
  // of it is copied, without memory of its own. A line's commands share the
  // argument vector, so a job never has more processes than its slots.
  std::array<pid_t, kArgSlots> copied{};
  std::array<std::optional<int>, kArgSlots> waited{};
  const std::size_t n = std::min(job->members.size(), copied.size());
  std::copy_n(job->members.begin(), n, copied.begin());
  const std::span<const pid_t> members(copied.data(), n);
  const std::span<std::optional<int>> st(waited.data(), n);
  const pid_t last = job->pid;
  handOverAll(terminal(), members, job->group, held.before(), true, st,
              job->hasModes ? &job->modes : nullptr);
  std::optional<int> status = st.back();
  bool stopped = false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i] == last) status = st[i];
    stopped |= st[i] && WIFSTOPPED(*st[i]);
  }
  // A job that stopped keeps its place; the ends of its other processes are
  // taken in first, which leaves it in the table.
  for (std::size_t i = 0; i < members.size(); ++i)
    if (st[i] && !WIFSTOPPED(*st[i]) && (stopped || members[i] != last))
      table().update(members[i], *st[i]);
  if (Job* still = table().withPid(last); stopped && still) stoppedHere(*still);
  else if (stopped) {
    if (Job* any = table().withPid(members.front())) stoppedHere(*any);
  } else if (status) {
    table().update(last, *status);
  }
  storeStatus(status);
}

void toBackground(const char* name) {
  const Held held(false);
  collect();
  Job* job = pick(name);
  if (!job || job->state != State::stopped) return;
  ::kill(-job->group, SIGCONT);
  table().running(*job);
  numbered(*job, put);
  io::put(job->command);
  io::put(" &\n");
  msg::sendOutput();
}

}  // namespace

void launched(Launched child, bool background) {
  if (!background && !child.stopped) return;
  const Held held(false);
  try {
    const pid_t alone[] = {child.pid};
    const std::span<const pid_t> members = child.members.empty() ? alone : child.members;
    // The numbers of jobs that ended meanwhile come free first.
    const auto early = collect(members);
    Job& job = table().add(child.pid, child.group,
                           child.text.empty() ? commandText(child.argv) : std::string(child.text),
                           State::running, members);
    if (child.stopped) stoppedHere(job);
    for (const auto& [pid, st] : early) table().update(pid, st);
  } catch (const std::bad_alloc&) {
    msg::say(io::err, msg::kNoMemory);
  }
}

bool isCommand(std::string_view name) {
  return std::find(kJobCommandNames.begin(), kJobCommandNames.end(), name) !=
         kJobCommandNames.end();
}

void command(char* const* argv, Editor editor) {
  const std::string_view name = argv[0];
  if (name == "jobs") list();
  else if (name == "fg") toForeground(argv[1], editor);
  else if (name == "bg") toBackground(argv[1]);
}

void beforePrompt() {
  ++lines;
  // The reaper keeps only so many changes; whatever it had no room for
  // waits in the kernel until taken here, so that no program that ended
  // stays a zombie past the next line.
  const Held held(false);
  collect();
  tellStops();
}

bool mayEnd() {
  const Held held(false);
  collect();
  if (!table().anyStopped()) return true;
  if (warnedAt == 0 || warnedAt + 1 != lines) {
    warnedAt = lines;
    msg::say(io::err, msg::kStoppedJobs);
    return false;
  }
  // None is left stopped: the hang-up ends most, and the continue lets each
  // take it; one that ignores the hang-up runs on.
  for (const Job& job : table().all()) {
    if (job.state != State::stopped) continue;
    ::kill(-job.group, SIGHUP);
    ::kill(-job.group, SIGCONT);
  }
  return true;
}

}  // namespace mavok::jobs
