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
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "paint.hpp"
#include "support/keys.hpp"
#include "support/pty_shell.hpp"

namespace {

using mavok::test::paint;
using mavok::test::PtyShell;
using mavok::test::ShellSetup;
using namespace mavok::test::keys;

// The repaints of typing `text` key by key on an empty line.
std::string typing(std::string_view text) {
  std::string s;
  for (std::size_t i = 1; i <= text.size(); ++i)
    s += paint(text.substr(0, i), static_cast<int>(i));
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
  sh.type("ech hi");
  sh.type(std::string(kLeft) + std::string(kLeft) + std::string(kLeft) + "o");
  sh.type(std::string(kEnd) + "x\x7f\n");
  EXPECT_EQ(sh.readUntil("\n"), typing("ech hi") + paint("ech hi", 5) + paint("ech hi", 4) +
                                    paint("ech hi", 3) + paint("echo hi", 4) +
                                    paint("echo hi", 7) + paint("echo hix", 8) +
                                    paint("echo hi", 7) + "\n");
  EXPECT_EQ(sh.waitPrompt(), "hi\n$$ ");
  // Enter recorded the line that ran.
  sh.type(kUp);
  sh.type("\n");
  EXPECT_EQ(sh.readUntil("\n"), paint("echo hi", 0) + "\n");
  EXPECT_EQ(sh.waitPrompt(), "hi\n$$ ");
}

TEST(Editor, CtrlDEndsTheShellWithZeroWhateverTheLineHolds) {
  for (std::string_view text : {"", "echo hi"}) {
    SCOPED_TRACE(std::string(text));
    PtyShell sh;
    sh.waitPrompt();
    expectWorkAttrs(attrs(sh), sh);
    sh.type(text);
    sh.type("\x04");
    expectExitedWithZero(sh);
    EXPECT_EQ(sh.output(), "$$ " + typing(text) + "\n");
    expectSameAttrs(attrs(sh), sh.initialAttrs());
  }
}

TEST(Editor, TheEndOfStandardInputEndsTheShellLikeCtrlD) {
  // Keys from a file that ends after one line: the terminal is still set.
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
    EXPECT_EQ(sh.output(), "$$ " + typing("echo hi") + "\nhi\n$$ \n");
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
  EXPECT_EQ(sh.readUntil("$$ "), typing("echo a") + "\na\n$$ ");
  EXPECT_EQ(sh.readUntil("$$ "), typing("echo b") + "\nb\n$$ ");
  // Typed while a program runs: the terminal echoes them, the next line
  // drops them.
  sh.type("sleep 1\n");
  sh.readUntil(typing("sleep 1") + "\n");
  sh.type("junk");
  sh.readUntil("junk");
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
  EXPECT_EQ(sh.result("echo c"), "c\n");
}

TEST(Editor, OutputOfTheLastLineIsNotDiscardedWhenTheNextBegins) {
  PtyShell sh;
  sh.waitPrompt();
  const std::string want = typing("echo hello") + "\nhello\n$$ ";
  sh.type("echo hello\n");
  // Nothing is read until the shell is back at the prompt, so everything the
  // line wrote still waits on the terminal when the next line starts.
  int queued = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::ioctl(sh.master(), FIONREAD, &queued) == 0 &&
         queued < static_cast<int>(want.size()) && std::chrono::steady_clock::now() < deadline)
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
  EXPECT_THAT(shown, ::testing::HasSubstr(typing("echo hi") + "\nhi\n"));
  expectSameAttrs(attrs(sh), sh.initialAttrs());
  sh.type("\x04\n");
  expectExitedWithZero(sh);
}

}  // namespace
