// What /proc shows of a process under test (the shell, or a program it
// started): its descriptors, children, state, signals, memory and what it is
// blocked in.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace mavok::test::proc {

inline std::string path(pid_t pid, const std::string& rest) {
  return "/proc/" + std::to_string(pid) + "/" + rest;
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
  for (auto& e : fs::directory_iterator(path(pid, "fd"), ec))
    out[std::stoi(e.path().filename().string())] = fs::read_symlink(e.path(), ec).string();
  return out;
}

inline std::vector<pid_t> children(pid_t pid) {
  std::ifstream f(path(pid, "task/" + std::to_string(pid) + "/children"));
  std::vector<pid_t> out;
  for (pid_t c; f >> c;) out.push_back(c);
  return out;
}

// The one-letter state ('R', 'S', 'Z', ...), '?' for a process that is gone.
inline char state(pid_t pid) {
  std::ifstream f(path(pid, "stat"));
  std::string all((std::istreambuf_iterator<char>(f)), {});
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
  std::ifstream f(path(pid, "status"));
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
  std::ifstream f(path(pid, "smaps_rollup"));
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
// /proc/PID/syscall shows them: "0 0x0" is a read of descriptor 0.
inline std::string blockedIn(pid_t pid) {
  std::ifstream f(path(pid, "syscall"));
  std::string number, first;
  f >> number >> first;
  return number + " " + first;
}

// Whether the process waits for a key: in a read of its standard input, or
// in the ppoll the editor waits in before it reads. Keys typed before the
// editor began the line are dropped, so a shell whose prompt cannot be seen
// is typed to once this holds after the reads of the last line (see reads).
inline bool readingKeys(pid_t pid) {
  const std::string call = blockedIn(pid);
  return call == std::to_string(SYS_read) + " 0x0" ||
         call.rfind(std::to_string(SYS_ppoll) + " ", 0) == 0;
}

// The number of read calls the process has made.
inline long reads(pid_t pid) {
  std::ifstream f(path(pid, "io"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind("syscr:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace mavok::test::proc
