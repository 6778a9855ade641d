// Lines that nobody types: a string after -c, a file, standard input that is
// no terminal. The real binary, started without a terminal unless a case
// says otherwise, its output and standard error apart.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"
#include "support/temp_dir.hpp"

namespace mavok {
namespace {

using test::kParseErr;
using test::TempDir;
using test::text;
using ::testing::HasSubstr;
using ::testing::Not;

// Where standard input comes from.
enum class In { kPipe, kFile, kNull };

struct Start {
  std::vector<std::string> args{};  // after the program's name
  std::string input{};              // standard input's bytes
  In in = In::kPipe;
  std::string program = MAVOK_BINARY;
  std::function<void()> inChild{};  // just before the exec
  std::vector<std::string> env{};   // entries over PATH, HOME and LANG
  std::string name{};               // argv[0]; empty: the program
};

struct Ran {
  int wait = -1;  // the wait status
  std::string out, err;
  pid_t pid = -1;
  int status() const { return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1; }
};

std::string slurp(const std::string& path) {
  std::string all;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
    all.append(buf, static_cast<std::size_t>(n));
  if (fd >= 0) ::close(fd);
  return all;
}

// Runs the program in a process group of its own, with a small environment
// and no controlling terminal, as a service or ssh would start a shell:
// `ready` runs in the test while it goes, given its process id.
Ran start(const Start& s, const std::function<void(pid_t)>& ready = {}) {
  TempDir tmp;
  const std::string outPath = tmp.path() + "/out", errPath = tmp.path() + "/err";
  const std::string inPath = tmp.write("in", s.input);
  int feed[2] = {-1, -1};
  if (s.in == In::kPipe) {
    EXPECT_EQ(::pipe(feed), 0);
    // Every input here fits in the pipe.
    EXPECT_EQ(::write(feed[1], s.input.data(), s.input.size()),
              static_cast<ssize_t>(s.input.size()));
    ::close(feed[1]);
  }
  std::vector<std::string> words{s.name.empty() ? s.program : s.name};
  words.insert(words.end(), s.args.begin(), s.args.end());
  // The case's own first: the first of two entries of a name is the one read.
  std::vector<std::string> entries(s.env);
  entries.insert(entries.end(), {"PATH=/usr/bin:/bin", "HOME=" + tmp.path(), "LANG=C"});
  const auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> to(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), to.begin(),
                   [](std::string& t) { return t.data(); });
    return to;
  };
  std::vector<char*> argv = pointers(words), envp = pointers(entries);

  Ran ran;
  ran.pid = ::fork();
  if (ran.pid == 0) {
    ::setsid();
    const int in = s.in == In::kPipe   ? feed[0]
                   : s.in == In::kFile ? ::open(inPath.c_str(), O_RDONLY)
                                       : ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    // The test may run with signals ignored or held (started in the
    // background by a script, say); the shell starts clean, and a case
    // gives it what it needs below.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    if (s.inChild) s.inChild();
    ::execve(s.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (feed[0] >= 0) ::close(feed[0]);
  if (ready) ready(ran.pid);
  while (::waitpid(ran.pid, &ran.wait, 0) < 0 && errno == EINTR) {
  }
  ran.out = slurp(outPath);
  ran.err = slurp(errPath);
  return ran;
}

Ran run(std::vector<std::string> args, std::string input = {}, In in = In::kPipe) {
  return start({.args = std::move(args), .input = std::move(input), .in = in});
}

std::string cut(const std::string& what) {
  return what.find('\n') == std::string::npos ? what : what.substr(0, what.find('\n')) + "...";
}

// What each line source runs, and how the lines end.
TEST(Scripts, RunTheLinesOfAStringAFileAndStandardInput) {
  TempDir dir;
  const std::string withArgs = dir.write("args", "#!/bin/mavok\necho $0 $1 $(2)x $argc\n");
  const std::string middle = dir.write("middle", "echo 1\necho {\necho 3\n");
  const std::string comment = dir.write("comment", "#!/usr/bin/env mavok\n\necho after\n");
  const std::string longHash = dir.write("long", "#!" + std::string(200, 'x') + "\necho ran\n");
  const std::string noEnd = dir.write("noend", "echo a\necho b");
  const std::string tooLong =
      dir.write("toolong", "echo 1\necho " + std::string(150, 'y') + "\necho 3\n");
  const std::string atLimit = "echo " + std::string(kMaxLine - 5, 'z');
  const struct Case {
    std::vector<std::string> args;
    std::string input;  // standard input, through a pipe
    std::string out, err;
    int status;
  } cases[] = {
      {{"-c", "echo hi"}, "", "hi\n", "", 0},
      // As ssh runs a command: no terminal, no controlling one.
      {{"-c", "printf x"}, "", "x", "", 0},
      {{"-c", "echo a\necho b\n"}, "", "a\nb\n", "", 0},
      // An empty line is a line; a newline at the very end makes none.
      {{"-c", "\n\necho a\n\n"}, "", "a\n", "", 0},
      {{"-c", ""}, "", "", "", 0},
      {{"-c", "echo $0 $1 $(2)! $argc", "name", "x", "y z"}, "", "name x y z! 2\n", "", 0},
      {{"-c", "echo $0 $argc $(1)."}, "", "mavok 0 .\n", "", 0},
      {{"-lc", "echo login"}, "", "login\n", "", 0},
      {{"-c", "#!/bin/mavok\necho skipped"}, "", "skipped\n", "", 0},
      {{"-c", "# a comment\necho a # not printed\n  # indented"}, "", "a\n", "", 0},
      // The lines do not read standard input.
      {{"-c", "echo one"}, "echo two\n", "one\n", "", 0},
      {{withArgs, "first", "second"}, "", withArgs + " first secondx 2\n", "", 0},
      {{comment}, "", "after\n", "", 0},
      {{longHash}, "", "ran\n", "", 0},
      {{noEnd}, "", "a\nb\n", "", 0},
      {{}, "echo from\necho pipe", "from\npipe\n", "", 0},
      {{"-i"}, "echo still\n", "still\n", "", 0},
      // A refused line ends the lines, with status 2, whatever ran before.
      {{middle}, "", "1\n", kParseErr, 2},
      {{"-c", "echo 1\necho \"\"\necho 3"}, "", "1\n", test::unknown('"') + test::unknown('"'), 2},
      {{}, "echo 1\necho }\necho 3\n", "1\n", kParseErr, 2},
      {{"-c", "/bin/false\necho {"}, "", "", kParseErr, 2},
      // The longest line the editor takes runs; one more character does not,
      // nor anything after it.
      {{"-c", atLimit}, "", std::string(kMaxLine - 5, 'z') + "\n", "", 0},
      {{"-c", atLimit + "z\necho after"}, "", "", text(msg::kLineTooLong, "128"), 2},
      {{tooLong}, "", "1\n", text(msg::kLineTooLong, "155"), 2},
      {{}, std::string(5000, 'w') + "\necho after\n", "", text(msg::kLineTooLong, "5000"), 2},
      // A program in the background leaves the status as it was.
      {{"-c", "/bin/false\n/bin/true &"}, "", "", "", 1},
      // `exit` ends the lines at once, with 0, as at the terminal.
      {{"-c", "/bin/false\nexit\necho no"}, "", text(msg::kFarewell), "", 0},
  };
  for (const Case& c : cases) {
    std::string named;
    for (const std::string& a : c.args) named += " '" + cut(a) + "'";
    const Ran ran = run(c.args, c.input);
    EXPECT_EQ(ran.out, c.out) << named;
    EXPECT_EQ(ran.err, c.err) << named;
    EXPECT_EQ(ran.status(), c.status) << named;
  }
}

// The limit counts characters in the encoding of the messages: a UTF-8
// letter is one, a KOI8-R byte is one.
TEST(Scripts, ALineIsMeasuredInCharactersOfTheLocale) {
  std::string letters;
  for (int i = 0; i < kMaxLine - 5; ++i) letters += "я";
  const struct Case {
    std::string lang, line, out, err;
  } cases[] = {
      {"C.UTF-8", "echo " + letters, letters + "\n", ""},
      {"C.UTF-8", "echo я" + letters, "", text(msg::kLineTooLong, "128", msg::Charset::kUtf8)},
      {"C", "echo " + std::string(kMaxLine - 5, '\xd1'), std::string(kMaxLine - 5, '\xd1') + "\n",
       ""},
      {"C", "echo " + letters, "", text(msg::kLineTooLong, std::to_string(5 + 2 * (kMaxLine - 5)))},
  };
  for (const Case& c : cases) {
    const Ran ran = start({.args = {"-c", c.line}, .env = {"LANG=" + c.lang}});
    EXPECT_EQ(ran.out, c.out) << c.lang << " " << c.line.size();
    EXPECT_EQ(ran.err, c.err) << c.lang << " " << c.line.size();
  }
  // A pipe gives a line byte by byte, past what a line that runs can hold.
  std::string many;
  for (int i = 0; i < 3 * kMaxLine; ++i) many += "я";
  const Ran piped = start({.input = "echo " + many + "\necho after\n", .env = {"LANG=C.UTF-8"}});
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err,
            text(msg::kLineTooLong, std::to_string(5 + 3 * kMaxLine), msg::Charset::kUtf8));
}

// Standard input in each form: nothing of the editor reaches the output.
TEST(Scripts, StandardInputThatIsNoTerminalGetsNoPromptAndNoPaint) {
  const std::string lines = "echo a\n/bin/echo b\necho { 1 + 2 }\n";
  for (const In in : {In::kPipe, In::kFile}) {
    const Ran ran = run({}, lines, in);
    EXPECT_EQ(ran.out, "a\nb\n3\n");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.status(), 0);
  }
  const Ran none = run({}, "", In::kNull);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(none.status(), 0);
}

// A program the lines run reads the rest of standard input: the shell took
// no byte past the line it runs, from a pipe or from a file.
TEST(Scripts, AProgramReadsStandardInputFromWhereTheLineEnds) {
  TempDir dir;
  // sh's read takes one line and no more, from a pipe too.
  const std::string readOne = dir.write("one", "read x; echo \"got $x\"\n");
  for (const In in : {In::kPipe, In::kFile}) {
    const Ran ran = run({}, "/bin/sh " + readOne + "\nfor sh\necho after\n", in);
    EXPECT_EQ(ran.out, "got for sh\nafter\n") << (in == In::kPipe ? "pipe" : "file");
    EXPECT_EQ(ran.status(), 0);
  }
  // A program that reads ahead gives back what it did not take, where the
  // input can seek.
  const Ran head = run({}, "/usr/bin/head -n 1\nfor head\necho after\n", In::kFile);
  EXPECT_EQ(head.out, "for head\nafter\n");
}

// Files that are no lines to run.
TEST(Scripts, AFileThatCannotBeReadOrHoldsNoTextIsRefused) {
  TempDir dir;
  const std::string missing = dir.path() + "/missing";
  const std::string folder = dir.mkdir("folder");
  const std::string binary = dir.write("binary", std::string("\x7f"
                                                             "ELF\x02\x01\0\0\necho no\n",
                                                             15));
  const std::string late = dir.write("late", std::string("echo first\n\0echo\n", 17));
  const std::string closed = dir.write("closed", "echo no\n", 0);
  const struct Case {
    std::string path;
    std::string err;
    int status;
  } cases[] = {
      {missing, text(msg::kCannotOpen, missing) + std::strerror(ENOENT) + "\n", 127},
      {folder, text(msg::kCannotOpen, folder) + std::strerror(EISDIR) + "\n", 127},
      {"", text(msg::kCannotOpen, "") + std::strerror(ENOENT) + "\n", 127},
      {binary, text(msg::kNotAProgram, binary), 126},
  };
  for (const Case& c : cases) {
    const Ran ran = run({c.path, "arg"});
    EXPECT_EQ(ran.out, "") << c.path;
    EXPECT_EQ(ran.err, c.err) << c.path;
    EXPECT_EQ(ran.status(), c.status) << c.path;
  }
  // Only the first line is judged: a NUL later is a character of a line.
  const Ran ran = run({late});
  EXPECT_THAT(ran.out, ::testing::StartsWith("first\n"));
  // No permission: root reads every file, so the shell runs as nobody. The
  // build may lie in a folder only its owner enters (a home of mode 0700):
  // nobody runs a copy of the shell, from a folder it may pass through.
  TempDir reachable;
  ASSERT_EQ(::chmod(reachable.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  const std::string shell = reachable.write("mavok", slurp(MAVOK_BINARY), 0755);
  const Ran refused = start({.args = {closed}, .program = shell, .inChild = [] {
                               if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
                             }});
  EXPECT_EQ(refused.err, text(msg::kCannotOpen, closed) + std::strerror(EACCES) + "\n");
  EXPECT_EQ(refused.status(), 127);
}

// The status the lines end with is that of their last program, as dash
// ends the same lines; what a built-in does leaves it as it was.
TEST(Scripts, EndWithTheStatusOfTheLastProgramAsDashDoes) {
  if (::access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "no dash";
  TempDir dir;
  const std::string three = "/bin/sh " + dir.write("three", "exit 3\n");
  const std::string top = "/bin/sh " + dir.write("top", "exit 255\n");
  const std::string term = "/bin/sh " + dir.write("term", "kill -TERM $$\n");
  const std::string killed = "/bin/sh " + dir.write("killed", "kill -KILL $$\n");
  const std::vector<std::string> cases[] = {
      {},
      {"/bin/true"},
      {"/bin/false"},
      {"/bin/false", "/bin/true"},
      {"/bin/true", "/bin/false"},
      {three},
      {top, ""},
      {term},
      {"/bin/true", killed},
  };
  for (const auto& program : cases) {
    std::string lines;
    for (const std::string& l : program) lines += l + "\n";
    const Ran dash = start({.args = {"-c", lines}, .program = "/bin/dash"});
    const Ran mavok = run({"-c", lines});
    EXPECT_EQ(mavok.status(), dash.status()) << lines;
  }
}

// Without the terminal the shell does no job control: a program runs in the
// shell's own group, gets descriptors 0 to 2 only, and finds no terminal.
TEST(Scripts, ProgramsRunInTheShellsGroupWithItsThreeDescriptors) {
  const Ran ran = run({"-c", MAVOK_PROBE " info"});
  ASSERT_EQ(ran.status(), 0) << ran.err;
  // The shell leads the session the test made for it.
  EXPECT_THAT(ran.out, HasSubstr(" pgid=" + std::to_string(ran.pid) + " fg=-1\n"));
  EXPECT_THAT(ran.out, HasSubstr("fds=0,1,2\n"));
  // The script's own file is no descriptor of its programs.
  TempDir dir;
  const Ran file = run({dir.write("probe", MAVOK_PROBE " info\n")});
  EXPECT_THAT(file.out, HasSubstr("fds=0,1,2\n"));
  // Nor does a pipeline make a group of its own.
  const Ran piped = run({"-c", MAVOK_PROBE " info | /bin/cat"});
  EXPECT_THAT(piped.out, HasSubstr(" pgid=" + std::to_string(piped.pid) + " fg=-1\n"));
}

// "&" starts a program and the lines go on without waiting for it; the
// shell ends while it still runs.
TEST(Scripts, ABackgroundProgramIsNotWaitedFor) {
  TempDir dir;
  const std::string fifo = dir.path() + "/hold";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The program blocks until the test opens the fifo's other end.
  const Ran ran =
      run({"-c", "/bin/sh " + dir.write("wait", "read x < " + fifo + "\n") + " &\necho went on"});
  EXPECT_EQ(ran.out, "went on\n");
  EXPECT_EQ(ran.status(), 0);
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

// A program that stops is no job without job control: the lines wait for
// it until it ends, whoever continues it.
TEST(Scripts, AStoppedProgramIsWaitedForUntilItEnds) {
  TempDir dir;
  const std::string stops = dir.write("stops", "kill -STOP $$\necho resumed\nexit 7\n");
  const Ran ran =
      start({.args = {"-c", "/bin/sh " + stops + "\necho after $status"}}, [](pid_t shell) {
        const auto child = [shell] {
          return std::atoi(
              test::proc::text(shell, "task/" + std::to_string(shell) + "/children").c_str());
        };
        ASSERT_TRUE(test::proc::eventually([&] {
          const pid_t pid = child();
          return pid > 0 && test::proc::text(pid, "stat").find(") T ") != std::string::npos;
        }));
        // The shell is still waiting, not on to the next line.
        EXPECT_EQ(slurp(test::proc::path(shell, "fd/1")), "");
        ::kill(child(), SIGCONT);
      });
  EXPECT_EQ(ran.out, "resumed\nafter 7\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.status(), 7);
}

// The interrupt key ends the shell as it ends its program: both are in the
// group the terminal signals.
TEST(Scripts, TheInterruptAndQuitKeysEndTheShell) {
  for (const int s : {SIGINT, SIGQUIT}) {
    const Ran ran = start({.args = {"-c", "/bin/sleep 30\necho not reached"}}, [s](pid_t shell) {
      // Once the program runs, the group gets the key's signal.
      ASSERT_TRUE(test::proc::eventually([&] {
        return !test::proc::text(shell, "task/" + std::to_string(shell) + "/children").empty();
      }));
      ::kill(-shell, s);
    });
    EXPECT_TRUE(WIFSIGNALED(ran.wait) && WTERMSIG(ran.wait) == s) << s << ": " << ran.wait;
    EXPECT_EQ(ran.out, "");
  }
}

// The system calls of a shell without the terminal: it opens no /dev/tty
// and neither reads nor sets a terminal's attributes or groups.
TEST(Scripts, TouchNoTerminal) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  TempDir dir;
  const std::string file = dir.write("lines", "echo file\n/bin/true\n");
  const struct Case {
    std::vector<std::string> args;
    In in;
  } cases[] = {
      {{"-c", "printf x\n/bin/true &\necho y | /bin/cat"}, In::kNull},
      {{file}, In::kNull},
      {{}, In::kPipe},
  };
  for (const Case& c : cases) {
    const std::string log = dir.path() + "/trace";
    std::vector<std::string> args{"-f",        "-qq", "-o", log, "-e", "trace=open,openat,ioctl",
                                  MAVOK_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = start({.args = args,
                           .input = "echo pipe\n",
                           .in = c.in,
                           .program = "/usr/bin/strace",
                           // The leak check does not work under ptrace.
                           .env = {"ASAN_OPTIONS=detect_leaks=0"}});
    EXPECT_EQ(ran.status(), 0) << ran.err;
    const std::string trace = slurp(log);
    EXPECT_THAT(trace, Not(HasSubstr("/dev/tty")));
    // Not one ioctl: a terminal's attributes and its groups are ioctls.
    EXPECT_THAT(trace, Not(HasSubstr("ioctl("))) << trace;
  }
}

// With a terminal that it does not read its lines from, the shell leaves the
// terminal as it was and paints nothing: what script(1) and an editor's
// shell escape see.
TEST(Scripts, AStringRunOnATerminalLeavesItAsItWas) {
  test::PtyShell sh({.splitStderr = true, .args = {"-c", "echo hi\n/bin/echo there"}});
  const int status = sh.waitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(sh.output(), "hi\nthere\n");
  EXPECT_EQ(sh.err(), "");
  const termios now = sh.attrs(), before = sh.initialAttrs();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
}

// Other programs that start a shell to run one command.
TEST(Scripts, RunAsTheShellOfSuAndScript) {
  // A login shell, as su - and sshd start it, is told by its name alone,
  // which changes nothing.
  const Ran login = start({.args = {"-c", "echo $0"}, .name = "-mavok"});
  EXPECT_EQ(login.out, "mavok\n");
  EXPECT_EQ(login.status(), 0);
  if (::access("/usr/bin/script", X_OK) == 0) {
    const Ran ran = start({.args = {"-qc", "echo through script", "/dev/null"},
                           .program = "/usr/bin/script",
                           .env = {"SHELL=" MAVOK_BINARY}});
    EXPECT_THAT(ran.out, HasSubstr("through script"));
    EXPECT_EQ(ran.status(), 0);
  }
  if (::geteuid() == 0 && ::access("/usr/bin/su", X_OK) == 0) {
    const Ran ran = start({.args = {"-s", MAVOK_BINARY, "-c", "echo through su $0", "root"},
                           .program = "/usr/bin/su"});
    EXPECT_EQ(ran.out, "through su mavok\n") << ran.err;
    EXPECT_EQ(ran.status(), 0);
  }
}

}  // namespace
}  // namespace mavok
