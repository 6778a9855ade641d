/*
 * Starts a program as the leader of its own session on a new pseudo-terminal and exchanges bytes
 * with it through the master side. Terminal output collects in out_ and split-off standard error
 * in err_, both appended by readInto and never shortened here. The waiting calls poll against a
 * steady-clock deadline, and waitExit keeps reading while it waits so that a full terminal buffer
 * cannot block the program. Once waitExit has reaped the process, exited_ makes later calls return
 * the saved status and keeps the destructor from signalling a pid that may belong to another
 * process.
 */
#include "support/pty.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/login_terminal.hpp"

namespace mavok::test {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A deadline already passed gives 0, so poll only checks what is ready; a negative timeout would
// make it wait forever. The upper bound keeps the value within int.
int msUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

Pty::Pty(const PtySpawn& spawn) : initial_(std::make_unique<::termios>()) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> args = spawn.argv;
  // The pointers refer to the strings in args, so args must stay unchanged until the exec; the
  // closing null ends the list for execve.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = spawn.env;
  std::vector<char*> envp;
  envp.reserve(envText.size() + 1);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (args.empty()) throw std::runtime_error("no program to start");

  int errPipe[2] = {-1, -1};
  // Close-on-exec removes both pipe ends at the exec, while the copy that dup2 puts on descriptor
  // 2 does not inherit the flag and stays open.
  if (spawn.splitStderr && ::pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe2");

  termios tio = loginTerminal(spawn.mapOutput);
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = 80;
  // openpty and fork rather than forkpty: the attributes are read back
  // before the program can change them.
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, &tio, &ws) != 0) fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (::tcgetattr(master_, initial_.get()) != 0) fail("tcgetattr");
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    ::close(master_);
    // login_tty starts a new session and puts the slave on descriptors 0 to 2, so the pipe can
    // replace standard error only after it. The child's process group then has the number pid_.
    if (::login_tty(slave) != 0) ::_exit(119);
    if (spawn.splitStderr) ::dup2(errPipe[1], 2);
    if (::chdir(spawn.cwd.c_str()) != 0) ::_exit(120);
    // The caller may ignore or block signals; the program starts clean.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal would stay ignored across the exec. The call fails for signals that cannot
    // be changed, such as SIGKILL, which does no harm.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    // Nothing of the caller's reaches the program but the standard three.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // Runs last, so what it sets up is not undone by the steps above, and the caller's descriptors
    // are still open for it until the exec.
    if (spawn.inChild) spawn.inChild();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(121);
  }
  ::close(slave);
  // The parent gives up its write end, or reading the pipe would never come to an end after the
  // program has closed its own.
  if (spawn.splitStderr) {
    ::close(errPipe[1]);
    errFd_ = errPipe[0];
  }
}

Pty::~Pty() {
  // The group may not exist yet if the child has not reached login_tty, hence the second kill for
  // the process alone.
  if (!exited_ && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (errFd_ >= 0) ::close(errFd_);
}

// A write may take only part of the bytes; the loop goes on with the rest.
bool Pty::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Pty::readInto(std::string& to, int fd) {
  char buf[65536];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) to.append(buf, static_cast<std::size_t>(n));
  // True means that reading may go on, even if nothing was added; false means the end or a real
  // error.
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

bool Pty::readSome(Clock::time_point deadline) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  const int r = ::poll(&p, 1, msUntil(deadline));
  if (r < 0) return errno == EINTR;
  if (r == 0) return false;
  return readInto(out_, master_);
}

void Pty::readWritten() {
  if (master_ < 0) return;
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  for (;;) {
    // errno counts only when the size is unchanged: EAGAIN then means the terminal is drained,
    // while an interrupted read is tried again.
    const std::size_t before = out_.size();
    if (!readInto(out_, master_) || (out_.size() == before && errno == EAGAIN)) break;
  }
  ::fcntl(master_, F_SETFL, flags);
}

int Pty::waitExit(Clock::time_point deadline) {
  while (!exited_) {
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    // Checked after waitpid, so a process that has already ended is reported even with a deadline
    // in the past. Reads are cut into slices of at most 20 ms to look for the exit again soon.
    if (Clock::now() >= deadline) return -1;
    // At the end of the output (the program closed the terminal) there is
    // nothing to wait in but time.
    if (!readSome(std::min(deadline, Clock::now() + std::chrono::milliseconds(20))) &&
        Clock::now() < deadline)
      ::usleep(5000);
  }
  // What it wrote last may reach the master side only after the end.
  readWritten();
  return status_;
}

void Pty::hangup() {
  if (master_ >= 0) ::close(master_);
  // With -1 the destructor does not close the descriptor twice, and readSome and readWritten
  // return at once.
  master_ = -1;
}

bool Pty::readErrUntil(const std::function<bool(std::string_view)>& done,
                       Clock::time_point deadline) {
  while (!done(err_)) {
    if (errFd_ < 0) return false;
    pollfd p{errFd_, POLLIN, 0};
    const int r = ::poll(&p, 1, msUntil(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !readInto(err_, errFd_)) return done(err_);
  }
  return true;
}

::termios Pty::attrs() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) fail("tcgetattr");
  return t;
}

}  // namespace mavok::test
