// Drives the real mavok binary in a pseudo-terminal.
//
// The shell's editor discards keys typed ahead of its prompt, so tests wait
// for the prompt before they type. Output is kept byte for byte as the shell
// wrote it: the pty's newline mapping on output is off.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace mavok::test {

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the directory (mode as for chmod) and returns its path.
  std::string write(const std::string& name, std::string_view content, int mode = 0644) const;
  std::string mkdir(const std::string& name) const;

 private:
  std::string path_;
};

struct ShellSpec {
  // The whole environment of the shell. Empty: HOME, PATH, TERM and USER of
  // the fixture's own, see PtyShell.
  std::map<std::string, std::string> env{};
  bool defaultEnv = true;  // start from HOME=<tmp>/home PATH=/usr/bin:/bin TERM=xterm
  std::string cwd{};       // empty: the fixture's temporary directory
  bool splitStderr = false;  // standard error to a pipe instead of the pty
  std::function<void()> inChild{};  // runs in the child just before exec
  std::string program{};    // empty: the built mavok
};

class PtyShell {
 public:
  explicit PtyShell(ShellSpec spec = {});
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  // Reads until `needle` appears after the read mark and returns what was read
  // up to and including it, moving the mark past it. A timeout fails the test
  // and returns what came.
  std::string readUntil(std::string_view needle, int timeoutMs = 10000);
  std::string waitPrompt(int timeoutMs = 10000) { return readUntil("$$ ", timeoutMs); }
  // Whatever arrives within `ms`, from the read mark on; moves the mark.
  std::string drain(int ms = 200);
  void type(std::string_view bytes);
  // Types `line` and Enter after the prompt has been seen, and returns the
  // output up to the next prompt (the echo of the editor's repaints included).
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

  const std::string& output() const { return out_; }
  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return tmp_.path(); }
  const TempDir& tmp() const { return tmp_; }

 private:
  bool pump(int timeoutMs);  // reads once; false at end of output
  TempDir tmp_;
  int master_ = -1;
  int errFd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string out_;
  std::size_t mark_ = 0;
  std::string errText_;
};

}  // namespace mavok::test
