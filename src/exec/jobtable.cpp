/*
 * Keeps jobs sorted by number and moves each through running, stopped and gone as wait statuses
 * arrive. A status finds its job through the member processes, and one counter stamps both starts
 * and stops, from which the default job is chosen. Jobs sit in the vector by value, so an
 * insertion or a removal can leave earlier pointers and references to them dangling.
 */
#include "exec/jobtable.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <charconv>

namespace mavok::jobs {

Job& Table::add(pid_t pid, pid_t group, std::string command, State state,
                std::span<const pid_t> members) {
  // The numbers are kept in order, so the first gap is the smallest free one.
  int number = 1;
  auto at = jobs_.begin();
  // With jobs 1, 2 and 4 this stops at job 4 with number 3; inserting there keeps the order.
  while (at != jobs_.end() && at->number == number) {
    ++at;
    ++number;
  }
  Job job;
  job.number = number;
  job.pid = pid;
  job.group = group;
  if (members.empty()) job.members.push_back(pid);
  else job.members.assign(members.begin(), members.end());
  job.command = std::move(command);
  job.startedAt = ++clock_;
  Job& added = *jobs_.insert(at, std::move(job));
  if (state == State::stopped) stopped(added, nullptr);
  return added;
}

void Table::update(pid_t pid, int waitStatus) {
  Job* job = withPid(pid);
  if (!job) return;
  if (WIFEXITED(waitStatus) || WIFSIGNALED(waitStatus)) {
    std::erase(job->members, pid);
    // The pointer's offset from the vector's start gives the position to erase; `job` must not be
    // used afterwards.
    if (job->members.empty()) jobs_.erase(jobs_.begin() + (job - jobs_.data()));
  } else if (WIFSTOPPED(waitStatus)) stopped(*job, nullptr);
  else if (WIFCONTINUED(waitStatus)) running(*job);
}

void Table::stopped(Job& job, const termios* modes) {
  job.state = State::stopped;
  job.stopUntold = true;
  job.stoppedAt = ++clock_;
  // Null also drops modes kept from an earlier stop, so they are not applied again.
  job.hasModes = modes != nullptr;
  if (modes) job.modes = *modes;
}

Job* Table::find(int number) {
  auto it =
      std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.number == number; });
  return it == jobs_.end() ? nullptr : &*it;
}

Job* Table::withPid(pid_t pid) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) {
    return std::find(j.members.begin(), j.members.end(), pid) != j.members.end();
  });
  return it == jobs_.end() ? nullptr : &*it;
}

Job* Table::current() {
  Job* last = nullptr;
  for (Job& j : jobs_)
    if (j.state == State::stopped && (!last || j.stoppedAt > last->stoppedAt)) last = &j;
  if (last) return last;
  // Reached only when nothing is stopped, so `last` is still null here.
  for (Job& j : jobs_)
    if (!last || j.startedAt > last->startedAt) last = &j;
  return last;
}

bool Table::anyStopped() const {
  return std::any_of(jobs_.begin(), jobs_.end(),
                     [](const Job& j) { return j.state == State::stopped; });
}

int jobNumber(std::string_view name) {
  if (name.starts_with('%')) name.remove_prefix(1);
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  int number = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), number);
  // "%2" gives 2; a number too large for int gives 0, which no job holds.
  return err == std::errc{} && end == name.data() + name.size() ? number : 0;
}

std::string commandText(const char* const* argv) {
  std::string text;
  for (const char* const* a = argv; *a; ++a) {
    if (a != argv) text += ' ';
    text += *a;
  }
  return text;
}

}  // namespace mavok::jobs
