// Pipelines and redirections through the real shell in a pseudo-terminal:
// the files they make, `status`, a stream through several stages, the
// descriptors each program gets, the shell's own descriptors after every
// kind of failure, and the forms this shell shares with dash, side by side.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "probe_folder.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"
#include "support/temp_dir.hpp"

namespace mavok {
namespace {

namespace fs = std::filesystem;
namespace proc = test::proc;
using test::PtyShell;
using test::text;
using ::testing::HasSubstr;

std::string cannotOpen(const std::string& target, int e) {
  return text(msg::kCannotOpen, target) + std::strerror(e) + "\n";
}

// Every file of a folder and what it holds.
std::map<std::string, std::string> files(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path());
    std::ostringstream body;
    body << in.rdbuf();
    all[e.path().filename().string()] = body.str();
  }
  return all;
}

// What `dash -c line` writes on both streams, run in `dir`.
std::string dash(const std::string& line, const std::string& dir) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(out[1], 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    ::execl("/usr/bin/dash", "dash", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return all;
}

class Pipes : public test::ProbeFolder {
 protected:
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
  }
};

// Left to right, as in every shell; for a built-in the next prompt is on the
// terminal again.
TEST_F(Pipes, RedirectionsOfBuiltinsAndProgramsLandInTheirFiles) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  const std::string listing = sh.result("set");
  const std::string environment = sh.result("getenv");
  const struct {
    const char* line;
    std::string shown;
    std::string content;  // of f afterwards
  } cases[] = {
      {"echo hi > f", "", "hi\n"},
      {"echo a >f ; echo b >>f", "", "a\nb\n"},
      {"pwd>f", "", sh.dir() + "\n"},
      {"set > f", "", listing},
      {"getenv 2> /dev/null > f", "", environment},
      {"cd nosuch 2> f", "", text(msg::kCannotEnter, "nosuch")},
      {"echo x > f 1>&2", "x\n", ""},
      {"echo x 1>&2 > f", "", "x\n"},
      {"probe args a > f b", "", "argv:probe|args|a|b\n"},
      {"probe args >> f ; probe args a 2>&1 >> f", "", "argv:probe|args\nargv:probe|args|a\n"},
      {"ls -d . nosuch > f 2>&1", "", "ls: cannot access 'nosuch': No such file or directory\n.\n"},
      {"ls -d . nosuch 2>&1 > f", "ls: cannot access 'nosuch': No such file or directory\n", ".\n"},
      {"echo in > f ; cat < f > g ; cat g", "in\n", "in\n"},
      {"echo x > { 1 + 1 } ; cat 2", "x\n", ""},
      // The first that fails ends the list of a command, before its file.
      {"probe args < nosuch > f", cannotOpen("nosuch", ENOENT), ""},
      {"echo a < nosuch > f", cannotOpen("nosuch", ENOENT), ""},
      {"echo a > f 1>&5", cannotOpen("5", EBADF), ""},
      {"probe args > f 1>&5", cannotOpen("5", EBADF), ""},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(sh.dir() + "/f", ec);
    EXPECT_EQ(sh.result(c.line), c.shown) << c.line;
    EXPECT_EQ(read(sh.dir() + "/f"), c.content) << c.line;
  }
}

// A pipeline's `status` is its last command's, a built-in's child giving 0
// or 1; a redirection that fails is a failure; a built-in in a child changes
// nothing of the shell.
TEST_F(Pipes, StatusIsTheLastCommandsAndBuiltinsInChildrenChangeNothing) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  const struct {
    const char* line;
    const char* status;
  } cases[] = {
      {"false | true", "0\n"},
      {"true | false", "1\n"},
      {"probe code 3 | probe code 4", "4\n"},
      {"probe code 3 > nosuch/x", "1\n"},
      {"probe code 0 | probe code 0 < nosuch", "1\n"},
      {"true | cd nosuch", "1\n"},
      {"cd nosuch | true", "0\n"},
      {"false | echo a > nosuch/x", "1\n"},
      {"false | echo a", "0\n"},
      {"nosuchprogram | true", "0\n"},
      {"true | nosuchprogram", "2\n"},
  };
  for (const auto& c : cases) {
    sh.run(c.line);
    EXPECT_EQ(status(sh), c.status) << c.line;
  }
  // Output that cannot be written fails the command that wrote it, and a
  // writer whose reader went away ends as programs do: never the shell.
  EXPECT_EQ(sh.result("echo a > /dev/full || echo failed"),
            text(msg::kSystemError, std::strerror(ENOSPC)) + "failed\n");
  EXPECT_EQ(sh.result("set > /dev/full && echo written"),
            text(msg::kSystemError, std::strerror(ENOSPC)));
  EXPECT_EQ(sh.result("yes | head -1"), "y\n");
  EXPECT_EQ(status(sh), "0\n");
  EXPECT_EQ(sh.result("yes | set | head -1 > /dev/null ; echo still"), "still\n");
  sh.run("false");
  EXPECT_EQ(sh.result("cd / | set x = 1 | setenv HOME | unset home | exit"), "");
  EXPECT_EQ(sh.result("pwd"), sh.dir() + "\n");
  EXPECT_EQ(sh.result("echo $x"), "\n");
  EXPECT_THAT(sh.result("set"), HasSubstr("home="));
  EXPECT_EQ(sh.result("echo a | cat"), "a\n");
  EXPECT_EQ(sh.result("pwd | cat"), sh.dir() + "\n");
}

// Every byte of a long stream arrives, and the readers see its end.
TEST_F(Pipes, AStreamGoesThroughThreeStagesWhole) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  EXPECT_EQ(sh.result("head -c 204800 /dev/urandom | cat | wc -c"), "204800\n");
  const std::string sum = dash("seq 40000 | cksum", fix.path());
  ASSERT_THAT(sum, HasSubstr("228894"));
  EXPECT_EQ(sh.result("seq 40000 | cat | cksum"), sum);
  EXPECT_EQ(sh.result("seq 40000 > f ; cat < f | cat | cksum"), sum);
}

// A program gets 0 to 2 and what its redirections open, nothing of the
// shell's: not the line's pipe, not the terminal, no end of another pipe.
TEST_F(Pipes, EachProgramHasOnlyItsOwnDescriptors) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  const auto fdsOf = [&](const std::string& line) {
    const std::string out = sh.result(line);
    const auto at = out.find("fds=");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_EQ(fdsOf("probe info | cat"), "fds=0,1,2");
  EXPECT_EQ(fdsOf("echo a | probe info | cat | cat"), "fds=0,1,2");
  EXPECT_EQ(fdsOf("probe info 5> f ; echo"), "fds=0,1,2,5");
  EXPECT_EQ(fdsOf("probe info 9< /dev/null 3>&1"), "fds=0,1,2,3,9");
  EXPECT_EQ(fdsOf("probe info < /dev/null 2>&1"), "fds=0,1,2");
}

// Whatever fails, the shell keeps exactly the descriptors it had.
TEST_F(Pipes, TheShellLeavesNoDescriptorBehind) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  sh.run("echo warm | cat");
  const auto before = proc::fds(sh.pid());
  for (const char* line :
       {"echo a > f", "echo a 5> f 7>&5", "echo a > nosuch/f", "echo a 1>&7", "cat < nosuch",
        "set > /dev/full", "echo a 3> f | cat > g", "probe args 4> f", "echo a | nosuchprogram",
        "pwd 0< f 1> g 2> h 3> i 4> j 5> k 6> l 7> m 8> n 9> o"})
    sh.run(line);
  EXPECT_EQ(proc::fds(sh.pid()), before);
}

// At the descriptor limit every open, copy and pipe that fails says so and
// leaves nothing open; the next line runs as ever. The shell holds 6
// descriptors of its own: a limit of 7 leaves it one, of 9 three.
TEST_F(Pipes, TheDescriptorLimitIsAFailureLikeAnyOther) {
  for (const rlim_t limit : {7, 9}) {
    SCOPED_TRACE(limit);
    PtyShell sh(withProbe({.inChild = [limit] {
      const rlimit few{limit, limit};
      ::setrlimit(RLIMIT_NOFILE, &few);
    }}));
    sh.waitPrompt();
    const auto before = proc::fds(sh.pid());
    std::vector<int> free;
    for (int fd = 3; fd < static_cast<int>(limit); ++fd)
      if (!before.contains(fd)) free.push_back(fd);
    ASSERT_GE(free.size(), limit == 7 ? 1U : 3U);
    std::string said;
    for (const char* line : {"echo a 1> f 3> g 4> h 5> i 6> j 7> k 8> l", "echo a | cat | cat",
                             "probe args > f | cat"})
      said += sh.result(line);
    EXPECT_THAT(said, HasSubstr(std::strerror(EMFILE)));
    EXPECT_EQ(proc::fds(sh.pid()), before);
    if (limit == 9) {
      EXPECT_EQ(sh.result("echo ok > f ; cat f"), "ok\n");
      // The shell's copy of the descriptor it puts back lies among those a
      // line names, and moves out of their way.
      const std::string named = std::to_string(free[1]);
      EXPECT_EQ(sh.result("echo ok 1> f " + named + "> g ; cat f"), "ok\n");
      EXPECT_EQ(proc::fds(sh.pid()), before);
    }
  }
}

// A built-in whose redirected output loses its reader fails; the shell goes
// on. The environment is more than a pipe holds, so getenv is still writing
// when the reader closes.
TEST_F(Pipes, ABuiltinsReaderThatGoesAwayFailsTheBuiltinAlone) {
  PtyShell sh(withProbe({.env = {{"BIG", std::string(100000, 'x')}}}));
  sh.waitPrompt();
  const std::string fifo = sh.dir() + "/p";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  sh.type("getenv > p || echo failed\n");
  const bool blocked = proc::eventually([&] { return proc::writingTo(sh.pid(), 1); });
  ::close(reader);
  ASSERT_TRUE(blocked) << "getenv never filled the pipe";
  EXPECT_THAT(sh.waitPrompt(),
              HasSubstr(text(msg::kSystemError, std::strerror(EPIPE)) + "failed\n"));
  EXPECT_EQ(sh.result("echo still here"), "still here\n");
}

// The forms both shells read, in a fresh folder each: the same output and
// the same files.
TEST_F(Pipes, SharedFormsGiveWhatDashGives) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  const char* const lines[] = {
      "echo a > f ; echo b >> f ; cat f",
      "ls -d . nosuch > f 2>&1 ; cat f",
      "ls -d . nosuch 2>&1 > f ; cat f",
      "ls -d nosuch 2> e ; cat e",
      "echo one two | wc -w",
      "seq 40000 | cat | cksum",
      "seq 5 | tail -2 | sort -r",
      "true && echo yes || echo no",
      "false && echo yes || echo no",
      "false || false || echo third",
      "true || echo no && echo yes",
      "echo a ; echo b ; echo c",
      "seq 3 > f ; sort -r < f > g ; cat g",
      "false | true && echo ok",
      "true | false || echo failed",
      "echo x 3> f3",
      "echo x > f 2>&1 ; cat f",
      "cat f 2> /dev/null || echo none",
      "echo a>f;echo b>g;cat f g",
      "pwd > /dev/null && echo ok",
      "echo x 1>&2",
      "ls nosuch 2>&1 | wc -l",
      "seq 3 | head -1 ; echo after",
      "> e ; ls",
      "echo hi | tee f | wc -c ; cat f",
      "echo a 2>&1 1>&2 > f ; cat f",
      "seq 3 >> f ; seq 2 >> f ; wc -l < f",
  };
  int n = 0;
  for (const char* line : lines) {
    const std::string mine = sh.tmp().mkdir("m" + std::to_string(n));
    const std::string theirs = fix.mkdir("d" + std::to_string(n++));
    sh.run("cd " + mine);
    EXPECT_EQ(sh.result(line), dash(line, theirs)) << line;
    EXPECT_EQ(files(mine), files(theirs)) << line;
  }
}

}  // namespace
}  // namespace mavok
