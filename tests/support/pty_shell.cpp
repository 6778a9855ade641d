#include "support/pty_shell.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>
#include <utmp.h>

#include "support/login_terminal.hpp"

namespace mavok::test {

using Clock = std::chrono::steady_clock;

namespace {

// Failed assertions of the running test so far.
int failures() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return 0;
  const ::testing::TestResult* r = info->result();
  int n = 0;
  for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
  return n;
}

}  // namespace

PtyShell::PtyShell(ShellSetup setup) : initial_(std::make_unique<::termios>()) {
  failuresBefore_ = failures();
  std::map<std::string, std::string> env;
  if (setup.defaultEnv) {
    std::string home = tmp_.mkdir("home");
    env = {{"HOME", home}, {"PATH", "/usr/bin:/bin"}, {"TERM", "xterm"}};
  }
  for (auto& [k, v] : setup.env) env[k] = v;
  std::vector<std::string> envText;
  for (auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = setup.program.empty() ? std::string(MAVOK_BINARY) : setup.program;
  std::string cwd = setup.cwd.empty() ? tmp_.path() : setup.cwd;
  std::vector<char*> argv{program.data()};
  for (auto& a : setup.args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int errPipe[2] = {-1, -1};
  if (setup.splitStderr && ::pipe2(errPipe, O_CLOEXEC) != 0) std::abort();

  // A terminal as a login leaves it, but with output bytes passed unchanged.
  termios tio = loginTerminal(false);
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = 80;

  // openpty and fork rather than forkpty: the attributes are read back
  // before the shell can change them.
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, &tio, &ws) != 0) std::abort();
  if (::tcgetattr(master_, initial_.get()) != 0) std::abort();
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    ::close(master_);
    if (::login_tty(slave) != 0) ::_exit(119);
    if (setup.splitStderr) ::dup2(errPipe[1], 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    // The test runner may ignore or block signals; the shell starts clean.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    // Nothing of the test runner's reaches the shell but the standard three.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (setup.inChild) setup.inChild();
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(121);
  }
  ::close(slave);
  if (setup.splitStderr) {
    ::close(errPipe[1]);
    errFd_ = errPipe[0];
  }
}

PtyShell::~PtyShell() {
  if (failures() > failuresBefore_) showOutput();
  if (!exited_ && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (errFd_ >= 0) ::close(errFd_);
}

void PtyShell::showOutput() const {
  constexpr std::size_t kAround = 2000;
  const std::size_t from = mark_ > kAround ? mark_ - kAround : 0;
  std::cout << "The shell (pid " << pid_ << ") wrote"
            << (from > 0 ? " (the last " + std::to_string(kAround) + " bytes)" : std::string())
            << " before the read mark:\n  "
            << ::testing::PrintToString(out_.substr(from, mark_ - from)) << "\nand after it:\n  "
            << ::testing::PrintToString(out_.substr(mark_, kAround)) << "\n";
  if (errFd_ >= 0 || !errText_.empty())
    std::cout << "Its standard error so far:\n  " << ::testing::PrintToString(errText_) << "\n";
  std::cout << std::flush;
}

bool PtyShell::pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r <= 0) return true;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO: every slave side is closed
  out_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::string PtyShell::readUntil(std::string_view needle, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto at = out_.find(needle, mark_);
    if (at != std::string::npos) {
      std::string got = out_.substr(mark_, at + needle.size() - mark_);
      mark_ = at + needle.size();
      return got;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !pump(static_cast<int>(std::min<long>(left.count(), 100)))) {
      if (left.count() > 0 && out_.find(needle, mark_) != std::string::npos) continue;
      ADD_FAILURE() << "waited for \"" << needle << "\"; the shell wrote after the mark: \""
                    << out_.substr(mark_) << "\"";
      std::string got = out_.substr(mark_);
      mark_ = out_.size();
      return got;
    }
  }
}

std::string PtyShell::drain(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!pump(static_cast<int>(std::max<long>(left.count(), 1)))) break;
  }
  std::string got = out_.substr(mark_);
  mark_ = out_.size();
  return got;
}

void PtyShell::type(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n <= 0) {
      ADD_FAILURE() << "could not type into the shell";
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PtyShell::run(std::string_view line, int timeoutMs) {
  type(line);
  type("\n");
  return waitPrompt(timeoutMs);
}

std::string PtyShell::result(std::string_view line, int timeoutMs) {
  // Repaints hold no newline, so the editor's own "\n" at Enter is the first.
  std::string all = run(line, timeoutMs);
  auto nl = all.find('\n');
  std::string after = nl == std::string::npos ? all : all.substr(nl + 1);
  if (after.size() >= 3 && after.ends_with("$$ ")) after.resize(after.size() - 3);
  return after;
}

int PtyShell::waitExit(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exited_) {
    pid_t r = ::waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the shell did not end";
      return -1;
    }
    if (!pump(20)) ::usleep(5000);
  }
  // Collect what it wrote last.
  for (int i = 0; i < 5 && pump(10);) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) ++i;
  }
  return status_;
}

void PtyShell::hangup() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::string PtyShell::err(int waitMs) {
  if (errFd_ < 0) return errText_;
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{errFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(errFd_, buf, sizeof buf);
    if (n <= 0) break;
    errText_.append(buf, static_cast<std::size_t>(n));
  }
  return errText_;
}

std::string PtyShell::errUntil(std::string_view needle, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (errText_.find(needle) == std::string::npos && Clock::now() < deadline) err(50);
  if (errText_.find(needle) == std::string::npos)
    ADD_FAILURE() << "waited for \"" << needle << "\" on standard error; got \"" << errText_
                  << "\"";
  return errText_;
}

}  // namespace mavok::test
