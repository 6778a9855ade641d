// What /proc shows of a process under test (the shell, or a program it
// started): its descriptors, children, state, signals, memory and what it is
// blocked in.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mavok::test::proc {

inline std::string path(pid_t pid, const std::string& rest) {
  return "/proc/" + std::to_string(pid) + "/" + rest;
}

// The whole of a file of /proc/PID; empty when the process is gone. It may
// go between the open and the read, where a file stream would throw.
inline std::string text(pid_t pid, const std::string& rest) {
  const int fd = ::open(path(pid, rest).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n > 0) all.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(fd);
  if (n < 0) all.clear();
  return all;
}

// Polls a condition of the system until it holds.
inline bool eventually(const std::function<bool()>& cond, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(2000);
  }
  return true;
}

// Each open descriptor with what it refers to.
inline std::map<int, std::string> fds(pid_t pid) {
  namespace fs = std::filesystem;
  std::map<int, std::string> out;
  std::error_code ec;
  for (fs::directory_iterator e(path(pid, "fd"), ec), end; !ec && e != end; e.increment(ec))
    out[std::stoi(e->path().filename().string())] = fs::read_symlink(e->path(), ec).string();
  return out;
}

inline std::vector<pid_t> children(pid_t pid) {
  std::istringstream f(text(pid, "task/" + std::to_string(pid) + "/children"));
  std::vector<pid_t> out;
  for (pid_t c; f >> c;) out.push_back(c);
  return out;
}

// The one-letter state ('R', 'S', 'Z', ...), '?' for a process that is gone.
inline char state(pid_t pid) {
  const std::string all = text(pid, "stat");
  const auto paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() ? '?' : all[paren + 2];
}

// The program the process runs.
inline std::string exe(pid_t pid) {
  std::error_code ec;
  return std::filesystem::read_symlink(path(pid, "exe"), ec).string();
}

// What follows "field:" on its line of /proc/PID/status; empty when there is
// no such line.
inline std::string statusField(pid_t pid, const std::string& field) {
  std::istringstream f(text(pid, "status"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
  return {};
}

// A field of /proc/PID/status in kB ("VmRSS"), -1 when there is none.
inline long statusKb(pid_t pid, const std::string& field) {
  const std::string text = statusField(pid, field);
  return text.empty() ? -1 : std::stol(text);
}

// The memory the process alone has written, in kB: Private_Dirty of
// /proc/PID/smaps_rollup, read after the page cache is written back; -1 when
// there is none.
inline long privateDirtyKb(pid_t pid) {
  ::sync();
  std::istringstream f(text(pid, "smaps_rollup"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind("Private_Dirty:", 0) == 0) return std::stol(line.substr(14));
  return -1;
}

// A signal mask of /proc/PID/status ("SigBlk", "SigIgn", "SigCgt"), bit
// n - 1 for signal n; 0 when there is none.
inline unsigned long long signalMask(pid_t pid, const std::string& field) {
  const std::string text = statusField(pid, field);
  return text.empty() ? 0 : std::stoull(text, nullptr, 16);
}

// The system call the process is blocked in and its first argument, as
// /proc/PID/syscall shows them; the number is -1 while the process runs.
// Numbers differ between architectures, so they are compared with the
// names of <sys/syscall.h>.
struct Call {
  long number = -1;
  unsigned long long first = 0;
};

inline Call blockedIn(pid_t pid) {
  std::istringstream f(text(pid, "syscall"));
  std::string number, first;
  f >> number >> first;
  Call call;
  if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) return call;
  call.number = std::stol(number);
  call.first = first.empty() ? 0 : std::stoull(first, nullptr, 16);
  return call;
}

// Whether the process is blocked writing to descriptor `fd`.
inline bool writingTo(pid_t pid, int fd) {
  const Call call = blockedIn(pid);
  return call.number == SYS_write && call.first == static_cast<unsigned long long>(fd);
}

// Whether the process waits for a child to end or stop.
inline bool waitingForChild(pid_t pid) {
  const long number = blockedIn(pid).number;
  return number == SYS_wait4 || number == SYS_waitid;
}

// Whether the process waits for a key: in a read of its standard input, or
// in a poll, which the editor waits in before it reads (ppoll where the
// architecture has no poll of its own). Keys typed before the editor began
// the line are dropped, so a shell whose prompt cannot be seen is typed to
// once this holds after the reads of the last line (see reads).
inline bool readingKeys(pid_t pid) {
  const Call call = blockedIn(pid);
  if (call.number == SYS_read) return call.first == 0;
#ifdef SYS_poll
  if (call.number == SYS_poll) return true;
#endif
  return call.number == SYS_ppoll;
}

// The bytes the process's own thread has read: unlike /proc/PID/io, what the
// children it reaped read is not added in.
inline long bytesRead(pid_t pid) {
  std::istringstream f(text(pid, "task/" + std::to_string(pid) + "/io"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The number of read calls the process has made.
inline long reads(pid_t pid) {
  std::istringstream f(text(pid, "io"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind("syscr:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace mavok::test::proc
