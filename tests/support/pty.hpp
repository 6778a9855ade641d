// A program in a pseudo-terminal of its own: started with a controlled
// environment, typed to, read from, waited for and hung up on. No test
// framework, so that the tests, the transcript tool and the benchmark drive
// their shells the same way; PtyShell adds the tests' failure reports.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Not <termios.h>: it defines ECHO, which the scanner names a token.
struct termios;

namespace mavok::test {

using Clock = std::chrono::steady_clock;

struct PtySpawn {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // NAME=VALUE, the whole environment
  std::string cwd = "/";
  // Newlines written as carriage return and newline, as on a real terminal;
  // off, the bytes the program writes arrive unchanged.
  bool mapOutput = false;
  bool splitStderr = false;         // standard error to a pipe instead of the terminal
  std::function<void()> inChild{};  // runs in the child just before exec
};

class Pty {
 public:
  // Throws std::runtime_error when the terminal or the process cannot be made.
  explicit Pty(const PtySpawn& spawn);
  ~Pty();  // kills the process group and reaps the process, unless it ended
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Writes all of `bytes`; false when the terminal takes no more.
  bool type(std::string_view bytes) const;
  // Reads until `done(output())` holds; false at the deadline or at the end
  // of the output (every slave side closed) without it.
  template <typename Done>
  bool readUntil(Done done, Clock::time_point deadline) {
    while (!done(std::string_view(out_))) {
      if (!readSome(deadline)) return done(std::string_view(out_));
    }
    return true;
  }
  // Waits once up to the deadline for output and appends what came; false
  // at the deadline or at the end of the output.
  bool readSome(Clock::time_point deadline);
  // Appends everything the program has written so far, without waiting for
  // more: a read that finds nothing first takes in what is still on its way
  // through the terminal, so once the program waits for a key its output is
  // all here.
  void readWritten();
  // Waits for the process to end and reads what it wrote last; its wait
  // status, or -1 at the deadline.
  int waitExit(Clock::time_point deadline);
  // Closes the master side, as a terminal that goes away does. Output
  // written afterwards is lost.
  void hangup();
  // Reads standard error, when it is split off, until `done(err())` holds
  // or the deadline passes (a deadline in the past: what is there now).
  bool readErrUntil(const std::function<bool(std::string_view)>& done, Clock::time_point deadline);

  std::string& output() { return out_; }
  const std::string& output() const { return out_; }
  const std::string& err() const { return err_; }
  bool hasErr() const { return errFd_ >= 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  bool exited() const { return exited_; }
  // The terminal's attributes as they were before the program started.
  const ::termios& initialAttrs() const { return *initial_; }
  // The terminal's attributes now; throws std::runtime_error when they
  // cannot be read (the terminal hung up).
  ::termios attrs() const;

 private:
  bool readInto(std::string& to, int fd);
  int master_ = -1;
  int errFd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string out_;
  std::string err_;
  std::unique_ptr<::termios> initial_;
};

inline Clock::time_point in(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

}  // namespace mavok::test
