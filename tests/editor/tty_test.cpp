// The editor on a real terminal: the shell in a pseudo-terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/limits.hpp"
#include "paint.hpp"
#include "support/keys.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"
#include "support/screen.hpp"
#include "terminal_size.hpp"

namespace {

using mavok::test::markAfterProgram;
using mavok::test::paint;
using mavok::test::PtyShell;
using mavok::test::resize;
using mavok::test::Screen;
using mavok::test::ShellSetup;
using mavok::test::sized;
using mavok::test::text;
using namespace mavok::test::keys;
namespace proc = mavok::test::proc;

// The repaints of typing `text` key by key on an empty line.
std::string typing(std::string_view text) {
  std::string s;
  for (std::size_t i = 1; i <= text.size(); ++i) s += paint(text.substr(0, i), static_cast<int>(i));
  return s;
}

termios attrs(const PtyShell& sh) {
  termios t{};
  EXPECT_EQ(::tcgetattr(sh.master(), &t), 0);
  return t;
}

// The flags and control characters of `got` are those of `want`, the local
// flags apart from those in `except`.
void expectSameAttrs(const termios& got, const termios& want, tcflag_t except = 0) {
  EXPECT_EQ(got.c_iflag, want.c_iflag);
  EXPECT_EQ(got.c_oflag, want.c_oflag);
  EXPECT_EQ(got.c_cflag, want.c_cflag);
  EXPECT_EQ(got.c_lflag & ~except, want.c_lflag & ~except);
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(got.c_cc[i], want.c_cc[i]) << "c_cc[" << i << "]";
}

// A line is edited with keys read one by one and not echoed, the signal keys
// still live and background writers stopped; nothing else differs from what
// the terminal had before the shell started.
void expectWorkAttrs(const termios& got, const PtyShell& sh) {
  EXPECT_FALSE(got.c_lflag & ICANON);
  EXPECT_FALSE(got.c_lflag & ECHO);
  EXPECT_TRUE(got.c_lflag & ISIG);
  EXPECT_TRUE(got.c_lflag & TOSTOP);
  expectSameAttrs(got, sh.initialAttrs(), ICANON | ECHO | ISIG | TOSTOP);
}

// What a login leaves on the terminal (the test terminal starts so):
// canonical input with echo, background writers not stopped.
void expectLoginAttrs(const termios& t) {
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_FALSE(t.c_lflag & TOSTOP);
}

// `work` is what a line edits under on a terminal that had `login`: no line
// editing or echo of the terminal's own, signal keys live, background writers
// stopped, and nothing else changed.
void expectEditingModesOf(const termios& work, const termios& login) {
  constexpr tcflag_t kFour = ICANON | ECHO | ISIG | TOSTOP;
  EXPECT_EQ(work.c_lflag & kFour, tcflag_t{ISIG | TOSTOP});
  termios rest = work;
  rest.c_lflag = (work.c_lflag & ~kFour) | (login.c_lflag & kFour);
  expectSameAttrs(rest, login);
}

void expectExitedWithZero(PtyShell& sh) {
  int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(Terminal, IsSetForEachLineAndRestoredAfterIt) {
  PtyShell sh;
  sh.waitPrompt();
  expectLoginAttrs(sh.initialAttrs());
  expectWorkAttrs(attrs(sh), sh);
  EXPECT_EQ(sh.result("echo hi"), "hi\n");
  expectWorkAttrs(attrs(sh), sh);
  sh.type("exit\n");
  expectExitedWithZero(sh);
  expectSameAttrs(attrs(sh), sh.initialAttrs());
}

TEST(Terminal, TheOnlyDescriptorForItIsCloseOnExec) {
  PtyShell sh;
  sh.waitPrompt();
  const std::string proc = "/proc/" + std::to_string(sh.pid());
  int ttys = 0;
  for (const auto& e : std::filesystem::directory_iterator(proc + "/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec) != "/dev/tty") continue;
    ++ttys;
    std::ifstream info(proc + "/fdinfo/" + e.path().filename().string());
    std::string key, flags;
    while (info >> key >> flags && key != "flags:") {
    }
    EXPECT_TRUE(std::stoul(flags, nullptr, 8) & O_CLOEXEC) << flags;
  }
  EXPECT_EQ(ttys, 1);
}

TEST(Editor, PaintsThePromptAndEveryRepaintByteForByte) {
  PtyShell sh;
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
  sh.typeKeys("ech hi");
  sh.typeKeys(std::string(kLeft) + std::string(kLeft) + std::string(kLeft) + "o");
  sh.typeKeys(std::string(kEnd) + "x\x7f\n");
  EXPECT_EQ(sh.readUntil("\n"), typing("ech hi") + paint("ech hi", 5) + paint("ech hi", 4) +
                                    paint("ech hi", 3) + paint("echo hi", 4) + paint("echo hi", 7) +
                                    paint("echo hix", 8) + paint("echo hi", 7) + "\n");
  EXPECT_EQ(sh.waitPrompt(), "hi\n$$ ");
  // Enter recorded the line that ran.
  sh.typeKeys(kUp);
  sh.typeKeys("\n");
  EXPECT_EQ(sh.readUntil("\n"), paint("echo hi", 0) + "\n");
  EXPECT_EQ(sh.waitPrompt(), "hi\n$$ ");
}

TEST(Editor, TextALineCannotTakeRingsAndTheFirstEnterWarnsInsteadOfRunningIt) {
  const std::string full = "echo " + std::string(mavok::kMaxLine - 5, 'x');
  struct Case {
    const char* name;
    std::string typed;    // in one write, as a paste or a quick typist sends it
    std::string painted;  // what the editor answers: the line once, then the bell
    std::string line;     // what it holds, and the second Enter runs
    std::string shown;    // the line's repaint under the warning
    std::string ran;      // what it prints, and the mark after a program
    const char* lang = nullptr;
  };
  const Case cases[] = {
      // The letters of the other encoding: KOI8-R's "файл" begins no UTF-8
      // letter (its last byte waits for more, and Enter cuts it); UTF-8's
      // "ф" is a KOI8-R letter and a byte that is none.
      {"a KOI8-R name under UTF-8", "ls -d ./\xc6\xc1\xca\xcc", paint("ls -d ./", 8) + "\a",
       "ls -d ./", paint("ls -d ./", 8), "./\n" + markAfterProgram(), "C.UTF-8"},
      {"a UTF-8 letter under KOI8-R", "echo \xd1\x84", paint("echo \xd1", 6) + "\a", "echo \xd1",
       paint("echo \xd1", 6), "\xd1\n"},
      // A bell at the first loss only, and no repaint for what was lost.
      {"a paste past the end", full + "yyyyyyyyyyyy\xc1",
       paint('<', full.substr(mavok::kMaxLine - 76), ' ', 79) + "\a", full,
       paint('<', full.substr(mavok::kMaxLine - 76), ' ', 79),
       std::string(mavok::kMaxLine - 5, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellSetup setup;
    if (c.lang) setup.env["LANG"] = c.lang;
    PtyShell sh(setup);
    sh.waitPrompt();
    sh.type(c.typed);
    EXPECT_EQ(sh.readUntil(c.painted), c.painted);
    // The warning comes below the line, on standard error between the
    // newline and the prompt; the line stays, its cursor where it was.
    sh.type("\n");
    const auto cs = c.lang ? mavok::msg::Charset::kUtf8 : mavok::msg::Charset::kKoi8r;
    const std::string warned = "\n" + text(mavok::msg::kInputLost, {}, cs) + "$$ " + c.shown;
    EXPECT_EQ(sh.readUntil(warned), warned);
    // Nothing ran and nothing was recorded: Up finds no line to bring back,
    // and the next Enter runs the line as it stands.
    sh.type(kUp);
    sh.type("\n");
    EXPECT_EQ(sh.waitPrompt(), "\n" + c.ran + "$$ ");
    // A new line starts with no mark.
    EXPECT_EQ(sh.result("echo b"), "b\n");
  }
}

// A paste arrives in one read and is painted once: the longest line in a
// few hundred bytes, where a repaint per key wrote some thirty thousand; the
// screen as a repaint per key would leave it.
TEST(Editor, APasteIsPaintedOnceWithWhatIsNoRepaintWhereItCame) {
  const std::string word(mavok::kMaxLine - 5, 'w');
  const std::string full = "echo " + word;
  const std::string warning = text(mavok::msg::kInputLost);
  struct Case {
    const char* name;
    std::string pasted;
    std::string painted;  // up to the line's output
    std::string row;      // the row the prompt is on after it
    std::string ran;      // the row above it
  };
  const Case cases[] = {
      {"the longest line", full + "\n",
       paint('<', full.substr(mavok::kMaxLine - 76), ' ', 79) + "\n", "$$ ", word.substr(80)},
      {"a bell in the middle",
       "echo a\xbf"
       "b",
       "\a" + paint("echo ab", 7), "$$ echo ab ", ""},
      {"a warning in the middle",
       "echo a\xbf"
       "b\n"
       "c\n",
       "\a" + paint("echo ab", 7) + "\n" + warning + "$$ " + paint("echo abc", 8) + "\n", "$$ ",
       "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyShell sh;
    Screen screen(80, Screen::Edge::kWrap);
    screen.feed(sh.waitPrompt());
    ASSERT_TRUE(proc::eventually([&] { return proc::readingKeys(sh.pid()); }));
    sh.type(c.pasted);
    const std::string got = sh.readUntil(c.painted);
    EXPECT_EQ(got, c.painted);
    EXPECT_LT(got.size(), 1024U);
    screen.feed(got);
    if (c.pasted.ends_with("\n")) screen.feed(sh.waitPrompt());
    EXPECT_EQ(screen.line(), c.row + std::string(80 - c.row.size(), ' '));
    const std::string above = c.ran.empty() ? "" : screen.row(screen.row() - 1);
    EXPECT_EQ(above, c.ran.empty() ? "" : c.ran + std::string(80 - c.ran.size(), ' '));
  }
}

TEST(Editor, AFileSurvivesAByteTheLineCannotTakeTypedIntoItsName) {
  PtyShell sh;
  const std::string keep = sh.tmp().write("ab", "kept");
  sh.waitPrompt();
  sh.type(std::string("rm a") + "\xbf" + "b\n");
  // In one read: the bell where the key that rang came, the line once.
  const std::string warned =
      "\a" + paint("rm ab", 5) + "\n" + text(mavok::msg::kInputLost) + "$$ " + paint("rm ab", 5);
  EXPECT_EQ(sh.readUntil(warned), warned);
  // Second thoughts: the line is emptied and something else runs.
  sh.type(std::string(5, kBackspace[0]));
  EXPECT_EQ(sh.result("echo ok"), "ok\n");
  EXPECT_TRUE(std::filesystem::exists(keep));
  // More lost after a warning rings once more and warns once more.
  sh.type("echo \xbf");
  EXPECT_EQ(sh.readUntil("\a"), paint("echo ", 5) + "\a");
  sh.type("\n");
  sh.readUntil(text(mavok::msg::kInputLost) + "$$ " + paint("echo ", 5));
  sh.type("\xbf");
  EXPECT_EQ(sh.readUntil("\a"), "\a");
  sh.type("\n");
  const std::string again = "\n" + text(mavok::msg::kInputLost) + "$$ " + paint("echo ", 5);
  EXPECT_EQ(sh.readUntil(again), again);
  EXPECT_EQ(sh.result("x"), "x\n");
}

TEST(Editor, KeysTheEditorHasNoUseForLeaveTheLineAsItWas) {
  PtyShell sh;
  sh.waitPrompt();
  sh.typeKeys("echo ab");
  sh.typeKeys(kLeft);
  sh.readUntil(typing("echo ab") + paint("echo ab", 6));
  // Insert, Shift-Right, Shift-Left, Page Up, F5, F1, the marks of a
  // bracketed paste: each dropped whole, none of it text and none a loss.
  sh.type("\x1b[2~\x1b[1;2C\x1b[1;2D\x1b[5~\x1b[15~\x1bOP\x1b[200~\x1b[201~");
  sh.type("X");
  EXPECT_EQ(sh.readUntil(paint("echo aXb", 7)), paint("echo aXb", 7));
  // A sequence cut short by Enter: Enter still runs the line.
  sh.type("\x1b[1");
  sh.type("\n");
  EXPECT_EQ(sh.waitPrompt(), "\naXb\n$$ ");
}

TEST(Editor, HomeAndEndAsEveryKindOfTerminalSendsThem) {
  PtyShell sh;
  sh.waitPrompt();
  const std::string_view homes[] = {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"};
  const std::string_view ends[] = {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"};
  for (std::string_view home : homes) {
    for (std::string_view end : ends) {
      SCOPED_TRACE(testing::PrintToString(std::string(home) + " " + std::string(end)));
      sh.typeKeys("cho hi");
      sh.typeKeys(home);
      sh.typeKeys("e");
      sh.typeKeys(end);
      sh.typeKeys("!\n");
      EXPECT_EQ(sh.readUntil("\n"), typing("cho hi") + paint("cho hi", 0) + paint("echo hi", 1) +
                                        paint("echo hi", 7) + paint("echo hi!", 8) + "\n");
      EXPECT_EQ(sh.waitPrompt(), "hi!\n$$ ");
    }
  }
}

TEST(Editor, CtrlDEndsTheShellWithZeroWhateverTheLineHolds) {
  for (std::string_view text : {"", "echo hi"}) {
    SCOPED_TRACE(std::string(text));
    PtyShell sh;
    sh.waitPrompt();
    expectWorkAttrs(attrs(sh), sh);
    sh.typeKeys(text);
    sh.type("\x04");
    expectExitedWithZero(sh);
    EXPECT_EQ(sh.output(), "$$ " + typing(text) + "\n");
    expectSameAttrs(attrs(sh), sh.initialAttrs());
  }
}

TEST(Editor, TheEndOfStandardInputEndsTheShellLikeCtrlD) {
  // A file in place of the keys is no terminal: its line runs as a script's
  // would, with no prompt painted, and the terminal is left as it was.
  {
    mavok::test::TempDir keys;
    std::string file = keys.write("keys", "echo hi\n");
    ShellSetup setup;
    setup.inChild = [file] {
      int fd = ::open(file.c_str(), O_RDONLY);
      ::dup2(fd, 0);
    };
    PtyShell sh(setup);
    expectExitedWithZero(sh);
    EXPECT_EQ(sh.output(), "hi\n");
    expectSameAttrs(attrs(sh), sh.initialAttrs());
  }
  // The terminal goes away in the middle of a line: the read fails.
  {
    ShellSetup setup;
    setup.inChild = [] { ::signal(SIGHUP, SIG_IGN); };
    PtyShell sh(setup);
    sh.waitPrompt();
    sh.type("ec");
    sh.readUntil(paint("ec", 2));
    sh.hangup();
    expectExitedWithZero(sh);
  }
}

// The minimum byte count and time-out (tenths) of non-canonical reads.
void setReadCounts(cc_t min, cc_t time) {
  termios t;
  ::tcgetattr(0, &t);
  t.c_cc[VMIN] = min;
  t.c_cc[VTIME] = time;
  ::tcsetattr(0, TCSANOW, &t);
}

TEST(Editor, WaitsForTheNextKeyWhenAReadFindsNoneYet) {
  // What a program may leave on the terminal: reads that time out or return
  // at once with nothing, and a descriptor that does not block. None of it is
  // the end of input.
  struct Case {
    const char* name;
    void (*setup)();
  };
  static constexpr Case kCases[] = {
      {"min 0 time 0", [] { setReadCounts(0, 0); }},
      {"min 0 time 1", [] { setReadCounts(0, 1); }},
      {"non-blocking", [] { ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShellSetup setup;
    setup.inChild = c.setup;
    PtyShell sh(setup);
    EXPECT_EQ(sh.waitPrompt(), "$$ ");
    // Longer than the time-out: the editor has found nothing at least once.
    EXPECT_EQ(sh.drain(300), "");
    EXPECT_EQ(sh.result("echo hi"), "hi\n");
    sh.type("\x04");
    expectExitedWithZero(sh);
  }
}

TEST(Editor, DropsKeysTypedAheadButNotThoseAlreadyRead) {
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  ShellSetup setup;
  setup.inChild = [&gate] {
    char c;
    ::close(gate[1]);
    [[maybe_unused]] ssize_t n = ::read(gate[0], &c, 1);
  };
  PtyShell sh(setup);
  ::close(gate[0]);
  // Typed before the shell runs: the terminal echoes and queues it.
  sh.type("junk");
  sh.readUntil("junk");
  ::close(gate[1]);
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
  // Two lines in one burst come in one read; the second is not dropped.
  sh.type("echo a\necho b\n");
  EXPECT_EQ(sh.readUntil("$$ "), paint("echo a", 6) + "\na\n$$ ");
  EXPECT_EQ(sh.readUntil("$$ "), paint("echo b", 6) + "\nb\n$$ ");
  // Typed while a program runs: the terminal echoes them, the next line
  // drops them. Once the program runs: before, the shell may not have given
  // the terminal its echo back yet. It ends once they are typed, however slow
  // the machine.
  sh.type("sleep 30\n");
  sh.readUntil(paint("sleep 30", 8) + "\n");
  ASSERT_TRUE(proc::eventually([&] { return proc::waitingForChild(sh.pid()); }));
  const auto running = proc::children(sh.pid());
  ASSERT_EQ(running.size(), 1U);
  sh.type("junk");
  sh.readUntil("junk");
  ::kill(running[0], SIGKILL);
  EXPECT_EQ(sh.waitPrompt(), markAfterProgram() + "$$ ");
  EXPECT_EQ(sh.result("echo c"), "c\n");
}

TEST(Editor, OutputOfTheLastLineIsNotDiscardedWhenTheNextBegins) {
  PtyShell sh;
  sh.waitPrompt();
  const std::string want = paint("echo hello", 10) + "\nhello\n$$ ";
  sh.type("echo hello\n");
  // Nothing is read until the shell is back at the prompt, so everything the
  // line wrote still waits on the terminal when the next line starts.
  int queued = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::ioctl(sh.master(), FIONREAD, &queued) == 0 && queued < static_cast<int>(want.size()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  while (attrs(sh).c_lflag & ICANON && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(sh.readUntil("$$ "), want);
}

TEST(Editor, WithoutAControllingTerminalLeavesTheAttributesAndStillEdits) {
  ShellSetup setup;
  setup.inChild = [] {
    // Giving up the terminal sends this session a hang-up.
    ::signal(SIGHUP, SIG_IGN);
    ::ioctl(0, TIOCNOTTY);
    ::signal(SIGHUP, SIG_DFL);
  };
  PtyShell sh(setup);
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
  // No "/dev/tty": nothing touches the terminal, which keeps its own line
  // editing and echo; the editor still paints and returns the line.
  expectSameAttrs(attrs(sh), sh.initialAttrs());
  sh.type("echo hi\n");
  std::string shown = sh.waitPrompt();
  EXPECT_THAT(shown, ::testing::HasSubstr(paint("echo hi", 7) + "\nhi\n"));
  expectSameAttrs(attrs(sh), sh.initialAttrs());
  sh.type("\x04\n");
  expectExitedWithZero(sh);
}

// The shell with the terminal probe on its PATH.
ShellSetup withProbe(ShellSetup setup = {}) {
  setup.env.emplace(
      "PATH", std::filesystem::path(MAVOK_TTY_PROBE).parent_path().string() + ":/usr/bin:/bin");
  return setup;
}
constexpr std::string_view kProbe = "mavok_editor_probe";

std::string probe(PtyShell& sh, std::string_view mode) {
  return sh.result(std::string(kProbe) + " " + std::string(mode));
}

// Lines that run no program leave the terminal as lines edit under, and it
// goes back as the user had it only when a program runs or the shell ends:
// so whatever came in between, a program and the terminal after the shell
// see the user's modes, and a change made to the terminal meanwhile (stty
// from elsewhere) stands.
TEST(Terminal, AProgramAndTheEndFindTheUsersModesAndTheirChangesAfterLinesThatRanNone) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  EXPECT_EQ(sh.result("echo a"), "a\n");
  termios t = attrs(sh);
  expectWorkAttrs(t, sh);
  const cc_t erase = t.c_cc[VERASE] == 8 ? 127 : 8;
  t.c_cc[VERASE] = erase;
  ASSERT_EQ(::tcsetattr(sh.master(), TCSANOW, &t), 0);
  EXPECT_EQ(sh.result("echo b"), "b\n");
  const std::string user =
      "icanon=1 echo=1 tostop=0 erase=" + std::to_string(erase) + " contblocked=0 winchblocked=0\n";
  EXPECT_EQ(probe(sh, "modes"), user);
  EXPECT_EQ(sh.result("pwd"), sh.dir() + "\n");
  EXPECT_EQ(probe(sh, "modes"), user);
  termios want = sh.initialAttrs();
  want.c_cc[VERASE] = erase;
  expectEditingModesOf(attrs(sh), want);
  sh.type("exit\n");
  expectExitedWithZero(sh);
  expectSameAttrs(attrs(sh), want);
}

// Waits until the process is in state `want` ('S': asleep, as in a wait
// for keys; 'T': stopped, as a job-control parent sees it).
void waitState(pid_t pid, char want) {
  EXPECT_TRUE(proc::eventually([&] { return proc::state(pid) == want; }))
      << "the shell is not in state " << want << " but " << proc::state(pid);
}

void expectKilledBy(PtyShell& sh, int sig) {
  int st = sh.waitExit();
  ASSERT_TRUE(WIFSIGNALED(st)) << "wait status " << st << "; the shell wrote: " << sh.output();
  EXPECT_EQ(WTERMSIG(st), sig);
}

TEST(Signals, AHangUpOrTerminationWhileALineIsEditedGivesTheTerminalBack) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(::strsignal(sig));
    PtyShell sh;
    sh.waitPrompt();
    sh.type("ec");
    sh.readUntil(paint("ec", 2));
    ::kill(sh.pid(), sig);
    // It still ends as the signal would have ended it.
    expectKilledBy(sh, sig);
    expectLoginAttrs(attrs(sh));
  }
}

TEST(Signals, OutputIntoAPipeWithoutReaderGivesTheTerminalBack) {
  // As with the shell's output piped into `head -c 5`: the reader goes away
  // after the prompt, and the next repaint breaks the pipe.
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ShellSetup setup;
  setup.inChild = [&pipeFds] { ::dup2(pipeFds[1], 1); };
  PtyShell sh(setup);
  ::close(pipeFds[1]);
  std::string got;
  for (char c; got.find("$$ ") == std::string::npos && ::read(pipeFds[0], &c, 1) == 1;) got += c;
  ASSERT_EQ(got, "$$ ");
  ::close(pipeFds[0]);
  sh.type("e");
  expectKilledBy(sh, SIGPIPE);
  expectLoginAttrs(attrs(sh));
}

TEST(Signals, ProgramsGetEveryDispositionAsTheShellGotIt) {
  {
    PtyShell sh(withProbe());
    sh.waitPrompt();
    EXPECT_EQ(probe(sh, "state"), "nonblock=0 hup=0 term=0 pipe=0 cont=0 winch=0\n");
  }
  // Ignored when the shell started: the shell goes on, and so do programs;
  // but a program gets the window-size signal at its default whatever the
  // shell was given.
  ShellSetup setup = withProbe();
  setup.inChild = [] {
    for (int sig : {SIGHUP, SIGTERM, SIGPIPE, SIGCONT, SIGWINCH}) ::signal(sig, SIG_IGN);
  };
  PtyShell sh(setup);
  sh.waitPrompt();
  ::kill(sh.pid(), SIGHUP);
  ::kill(sh.pid(), SIGTERM);
  ::kill(sh.pid(), SIGCONT);
  ::kill(sh.pid(), SIGWINCH);
  EXPECT_EQ(sh.result("echo hi"), "hi\n");
  EXPECT_EQ(probe(sh, "state"), "nonblock=0 hup=1 term=1 pipe=1 cont=1 winch=0\n");
}

TEST(Signals, ContinuedAfterAStopTheLineIsEditedAgainAndPaintedWhole) {
  // While the shell is stopped (as by the suspend key), a job-control parent
  // may take the terminal with modes of its own: canonical, echoing, here
  // told apart by ECHOCTL off. Those are then what the line gives back. Or
  // the terminal stays as the shell left it, and the line gives back what it
  // found at its start.
  for (bool parentTakesIt : {true, false}) {
    SCOPED_TRACE(parentTakesIt ? "the parent's modes" : "the terminal left alone");
    PtyShell sh;
    sh.waitPrompt();
    const termios work = attrs(sh);
    sh.type("echo hi");
    sh.readUntil(paint("echo hi", 7));
    // As the suspend key does it: while the shell waits for the next key.
    waitState(sh.pid(), 'S');
    ::kill(sh.pid(), SIGSTOP);
    waitState(sh.pid(), 'T');
    termios parent = work;
    parent.c_lflag |= ICANON | ECHO;
    parent.c_lflag &= ~static_cast<tcflag_t>(TOSTOP);
    if (parentTakesIt) {
      parent.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
      ASSERT_EQ(::tcsetattr(sh.master(), TCSANOW, &parent), 0);
    }
    ::kill(sh.pid(), SIGCONT);
    // The prompt and the line again, over whatever the row shows.
    EXPECT_EQ(sh.readUntil(paint("echo hi", 7)), "\r$$ " + paint("echo hi", 7));
    expectEditingModesOf(attrs(sh), parent);
    EXPECT_EQ(sh.result("!"), "hi!\n");
    sh.type("\x04");
    expectExitedWithZero(sh);
    expectSameAttrs(attrs(sh), parent);
  }
}

TEST(Signals, AContinueWhileAProgramRunsNeitherCutsItsWaitNorRepaints) {
  PtyShell sh;
  sh.waitPrompt();
  sh.type("sleep 1\n");
  sh.readUntil(paint("sleep 1", 7) + "\n");
  ASSERT_TRUE(proc::eventually([&] { return proc::waitingForChild(sh.pid()); }));
  ::kill(sh.pid(), SIGCONT);
  EXPECT_EQ(sh.waitPrompt(), markAfterProgram() + "$$ ");
  EXPECT_EQ(sh.result("echo $status"), "0\n");
}

TEST(Editor, AProgramThatLeavesTheTerminalNonBlockingDoesNotBreakTheNext) {
  PtyShell sh(withProbe());
  sh.waitPrompt();
  EXPECT_EQ(probe(sh, "nonblock"), "");
  EXPECT_EQ(probe(sh, "state"), "nonblock=0 hup=0 term=0 pipe=0 cont=0 winch=0\n");
}

// The repaint of `line` with the cursor at its end, in a window of
// `window` columns scrolled as far as the cursor needs.
std::string repaintAt(std::string_view line, int window) {
  const auto len = static_cast<int>(line.size());
  const int scroll = std::max(0, len - window);
  return paint(scroll != 0 ? '<' : '$', line.substr(static_cast<std::size_t>(scroll)), ' ',
               3 + len - scroll);
}

TEST(Width, TheWindowIsWhatThePromptLeavesOfTheTerminalsColumns) {
  struct Case {
    unsigned short cols;
    int window;
  };
  // 0: a terminal that tells no width is taken for 80 columns, as before.
  const Case cases[] = {{12, 8}, {40, 36}, {60, 56}, {80, 76}, {132, 128}, {200, 196}, {0, 76}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " columns");
    PtyShell sh(sized(c.cols));
    sh.waitPrompt();
    // Past the window where it is narrower than a full line; each key
    // repaints as the window scrolls.
    const std::string line =
        "echo " + std::string(static_cast<std::size_t>(std::min(c.window + 3, 122)), 'x');
    std::string want;
    for (std::size_t i = 1; i <= line.size(); ++i) want += repaintAt(line.substr(0, i), c.window);
    sh.typeKeys(line);
    EXPECT_EQ(sh.readUntil(want), want);
    sh.type("\n");
    EXPECT_EQ(sh.waitPrompt(), "\n" + line.substr(5) + "\n$$ ");
  }
}

TEST(Width, ANewSizeWhileALineIsEditedRepaintsItOnceAtThatSize) {
  PtyShell sh;
  sh.waitPrompt();
  const std::string line = "echo " + std::string(65, 'x');
  sh.type(line);
  sh.readUntil(repaintAt(line, 76));
  // Narrower: the prompt and the line again, the window scrolled to keep
  // the cursor in it.
  resize(sh, 40);
  const std::string narrow = "\r$$ " + repaintAt(line, 36);
  EXPECT_EQ(sh.readUntil(narrow), narrow);
  sh.type("y");
  EXPECT_EQ(sh.readUntil(repaintAt(line + "y", 36)), repaintAt(line + "y", 36));
  // Wider: the window has room for the whole line again and shows it.
  resize(sh, 200);
  const std::string wide = "\r$$ " + repaintAt(line + "y", 196);
  EXPECT_EQ(sh.readUntil(wide), wide);
  sh.type("\n");
  EXPECT_EQ(sh.waitPrompt(), "\n" + line.substr(5) + "y\n$$ ");
  // A size changed while a program ran is read as the next line begins,
  // with nothing painted for it. The program ends only once the size has
  // changed, however slow the machine.
  sh.type("sleep 30\n");
  sh.readUntil("\n");
  pid_t sleeper = 0;
  ASSERT_TRUE(proc::eventually([&] {
    const auto children = proc::children(sh.pid());
    if (children.size() == 1 && proc::state(children[0]) == 'S') sleeper = children[0];
    return sleeper != 0 && proc::waitingForChild(sh.pid());
  }));
  resize(sh, 60);
  ASSERT_EQ(::kill(sleeper, SIGKILL), 0);
  EXPECT_EQ(sh.waitPrompt(), markAfterProgram(60) + "$$ ");
  sh.type(line);
  EXPECT_EQ(sh.readUntil(repaintAt(line, 56)).ends_with(repaintAt(line, 56)), true);
}

TEST(Erase, CtrlHAndTheTerminalsEraseCharacterAreBackspace) {
  struct Case {
    const char* name;
    cc_t erase;
    std::string typed;  // then Enter
    std::string ran;
  };
  const Case cases[] = {
      {"Ctrl-H", 127, "echo abc\b\bd", "ad\n"},
      {"an erase character of Ctrl-H", 8, "echo abc\b\bd", "ad\n"},
      {"an erase character of #", '#', "echo ab#c", "ac\n"},
      {"no erase character", _POSIX_VDISABLE, "echo ab\bc", "ac\n"},
      // One that is a key already stays that key.
      {"an erase character of ESC", 27, "echo ab\x1bxc", "abc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellSetup setup;
    const cc_t erase = c.erase;
    setup.inChild = [erase] {
      termios t{};
      ::tcgetattr(0, &t);
      t.c_cc[VERASE] = erase;
      ::tcsetattr(0, TCSANOW, &t);
    };
    PtyShell sh(setup);
    sh.waitPrompt();
    EXPECT_EQ(sh.result(c.typed), c.ran);
  }
  // An erase character of Ctrl-D is Ctrl-D.
  ShellSetup setup;
  setup.inChild = [] {
    termios t{};
    ::tcgetattr(0, &t);
    t.c_cc[VERASE] = 4;
    ::tcsetattr(0, TCSANOW, &t);
  };
  PtyShell sh(setup);
  sh.waitPrompt();
  sh.type("ab\x04");
  expectExitedWithZero(sh);
}

TEST(UnfinishedOutput, StaysOnTheScreenMarkedAndThePromptStartsBelowIt) {
  struct Case {
    const char* name;
    unsigned short cols;
    std::string line;
    std::string above;  // the row the output ended on, as it stays
    bool marked;        // whether the mark is written at all
  };
  const Case cases[] = {
      {"printf abc", 80, "printf abc", "abc%", true},
      {"at 60 columns", 60, "printf abc", "abc%", true},
      // A newline at the end: the mark is written and erased, nothing seen.
      {"output with its newline", 80, "/bin/echo abc", "abc", true},
      {"a built-in", 80, "echo abc", "abc", false},
      {"a terminal that tells no width", 0, "printf abc", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int cols = c.cols != 0 ? c.cols : 80;
    PtyShell sh(sized(c.cols));
    Screen screen(cols, Screen::Edge::kWrap);
    screen.feed(sh.waitPrompt());
    const std::string out = sh.run(c.line);
    screen.feed(out);
    EXPECT_EQ(out.find(markAfterProgram(cols)) != std::string::npos, c.marked) << out;
    sh.type("echo hi");
    screen.feed(sh.readUntil(paint("echo hi", 7)));
    const std::string blanks(static_cast<std::size_t>(cols), ' ');
    if (!c.marked && c.cols == 0) {
      // No mark: the prompt comes right after the output, and the first
      // repaint writes over it, as it always did.
      EXPECT_EQ(screen.line().substr(0, 10), "a$cecho hi");
      continue;
    }
    EXPECT_EQ(screen.row(screen.row() - 1), (c.above + blanks).substr(0, blanks.size()));
    EXPECT_EQ(screen.line(), ("$$ echo hi" + blanks).substr(0, blanks.size()));
    EXPECT_EQ(c.above.ends_with('%'), screen.inverse(screen.row() - 1, 3));
    EXPECT_EQ(screen.unknown(), "");
  }
}

}  // namespace
