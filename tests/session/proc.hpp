// What /proc shows of the shell under test: its descriptors, children,
// memory and what it is blocked in.
#pragma once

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

// A field of /proc/PID/status in kB ("VmRSS"), -1 when there is none.
inline long statusKb(pid_t pid, const std::string& field) {
  std::ifstream f(path(pid, "status"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Whether the process waits for a key: in a read of its standard input, or
// in a poll, which the editor waits in before it reads. Keys typed before the
// editor began the line are dropped, so a shell whose prompt cannot be seen
// is typed to once this holds after the reads of the last line (see reads).
inline bool readingKeys(pid_t pid) {
  std::ifstream f(path(pid, "syscall"));
  std::string number, fd;
  f >> number >> fd;
  return (number == "0" && fd == "0x0") || number == "7";
}

// The number of read calls the process has made.
inline long reads(pid_t pid) {
  std::ifstream f(path(pid, "io"));
  for (std::string line; std::getline(f, line);)
    if (line.rfind("syscr:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace mavok::test::proc
