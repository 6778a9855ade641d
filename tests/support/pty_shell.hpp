// Drives the real mavok binary in a pseudo-terminal (support/pty.hpp), for
// tests: what goes wrong is a failure of the running test.
//
// The shell's editor discards keys typed ahead of its prompt, so tests wait
// for the prompt before they type. Output is kept byte for byte as the shell
// wrote it: the pty's newline mapping on output is off.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/line_runner.hpp"
#include "support/pty.hpp"
#include "support/temp_dir.hpp"

namespace mavok::test {

// How the shell is started: its environment, its working directory, where its
// standard error goes and what runs in the child before the exec.
struct ShellSetup {
  // Entries of the shell's environment, over the defaults below.
  std::map<std::string, std::string> env{};
  bool defaultEnv = true;           // start from HOME=<tmp>/home PATH=/usr/bin:/bin TERM=xterm
  std::string cwd{};                // empty: the fixture's temporary directory
  bool splitStderr = false;         // standard error to a pipe instead of the pty
  std::function<void()> inChild{};  // runs in the child just before exec
  std::string program{};            // empty: the built mavok
  std::vector<std::string> args{};  // after the program's name
};

// When a test fails while the shell lives, the shell's output on both sides
// of the read mark (and its standard error, when split off) is printed as
// the shell goes, so that the failure shows what the shell wrote.
class PtyShell {
 public:
  explicit PtyShell(ShellSetup setup = {});
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  // Reads until `needle` appears after the read mark and returns what was read
  // up to and including it, moving the mark past it. A timeout fails the test
  // and returns what came.
  std::string readUntil(std::string_view needle, int timeoutMs = 10000);
  // Reads up to and including the next prompt after the read mark, with no
  // Enter before it (the first prompt, or one a test typed its way to).
  std::string waitPrompt(int timeoutMs = 10000) { return readUntil(kPrompt, timeoutMs); }
  // Whatever arrives within `ms`, from the read mark on; moves the mark.
  std::string drain(int ms = 200);
  // Takes in what the shell has written so far, without waiting for more:
  // once it waits for a key, all it wrote before is then in output().
  void readWritten() { pty_->readWritten(); }
  void type(std::string_view bytes);
  // Types keys as by hand: each in a read of its own (typeKeyByKey). Only
  // for keys the shell's editor reads.
  void typeKeys(std::string_view keys, int timeoutMs = 10000);
  // Types `line`, then Enter, after the prompt has been seen, and returns the
  // output from the read mark up to the prompt that follows the Enter (the
  // echo of the editor's repaints included), by the rule of
  // promptAfterEnter: a line may hold the prompt's text.
  std::string run(std::string_view line, int timeoutMs = 10000);
  // Like run, but returns only what the line printed after the Enter: the
  // bytes after the editor's final "\n", up to and without the next prompt.
  std::string result(std::string_view line, int timeoutMs = 10000);
  // Waits for the shell to end; returns its wait status. -1 on timeout.
  int waitExit(int timeoutMs = 10000);
  // Closes the terminal's master side, as a terminal that goes away does.
  // Output written afterwards is lost.
  void hangup();
  // Standard error so far, when it is split off.
  std::string err(int waitMs = 0);
  // Reads standard error until `needle` appears in it.
  std::string errUntil(std::string_view needle, int timeoutMs = 10000);

  const std::string& output() const { return pty_->output(); }
  int master() const { return pty_->master(); }
  // The terminal's attributes as they were before the shell started.
  const ::termios& initialAttrs() const { return pty_->initialAttrs(); }
  // The terminal's attributes now; all zero, and the test failed, when they
  // cannot be read.
  ::termios attrs() const;
  pid_t pid() const { return pty_->pid(); }
  const std::string& dir() const { return tmp_.path(); }
  const TempDir& tmp() const { return tmp_; }

 private:
  void showOutput() const;
  int failuresBefore_ = 0;
  TempDir tmp_;
  std::unique_ptr<Pty> pty_;
  std::unique_ptr<LineRunner> lines_;
  std::size_t mark_ = 0;
};

}  // namespace mavok::test
