/*
 * Runs a program in a forked child and returns its exit code and both outputs. The outputs go
 * through temporary files, not pipes, so a child that writes much cannot block on an unread
 * stream. The lookup along PATH lets a test skip when a tool is absent.
 */
#include "release/run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/pty_shell.hpp"

extern char** environ;

namespace mavok::test {

Ran runCommand(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env) {
  Ran ran;
  for (const auto& a : argv) ran.what += (ran.what.empty() ? "" : " ") + a;
  TempDir tmp;
  const std::string outPath = tmp.path() + "/out", errPath = tmp.path() + "/err";

  // An inherited entry that env names is dropped, so with LC_ALL in env the child sees just the
  // new value.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (!env.contains(std::string(entry.substr(0, entry.find('='))))) envText.emplace_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  // Pointers are taken once envText is complete, as its growth could move the strings.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText(argv);
  for (auto& a : argText) args.push_back(a.data());
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  int st = 0;
  // A failed fork or a death by signal leaves status at -1.
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) ran.status = WEXITSTATUS(st);
  ran.out = readFile(outPath);
  ran.err = readFile(errPath);
  return ran;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace mavok::test
