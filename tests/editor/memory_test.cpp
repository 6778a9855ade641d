// The editor when memory runs out: under a limit on the shell's data, a
// line typed key by key, and a paste whose repaints one by one would not
// fit. The shell says so and goes on with a new line, or ends with 1; it
// never aborts, and the terminal is always given back as it was.
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>

#include "support/keys.hpp"
#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"

namespace {

using mavok::test::PtyShell;
using mavok::test::ShellSetup;
namespace proc = mavok::test::proc;

const std::string kNoMemory = mavok::test::text(mavok::msg::kNoMemory);

// The sanitizers' runtime maps far more than any limit here allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The heap grows by what each allocation needs and no more, so that a limit
// a little above what the shell has at its prompt leaves it only that much.
ShellSetup limited(long bytes) {
  ShellSetup setup;
  setup.env.emplace("GLIBC_TUNABLES", "glibc.malloc.top_pad=0");
  if (bytes > 0)
    setup.inChild = [bytes] {
      const rlimit r{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
      ::setrlimit(RLIMIT_DATA, &r);
    };
  return setup;
}

bool ended(const PtyShell& sh) {
  const char s = proc::state(sh.pid());
  return s == 'Z' || s == '?';
}

// Waits until the shell has ended, or `ready` holds and then the shell waits
// for a key, reading what comes. The wait is seen before what it wrote is
// read: the other way round, a prompt written just before the wait could
// still be on its way when the wait is seen.
template <typename Ready>
bool waitsOrEnded(PtyShell& sh, Ready ready) {
  return proc::eventually([&] {
    const bool waits = ready() && proc::readingKeys(sh.pid());
    sh.readWritten();
    return ended(sh) || waits;
  });
}

// Waits until the shell waits for a key after one more read, or has ended.
void settle(PtyShell& sh, long readsBefore) {
  EXPECT_TRUE(waitsOrEnded(sh, [&] { return proc::reads(sh.pid()) > readsBefore; }));
}

// The shell's data at its first prompt, waiting for a key, with no limit.
long dataAtPrompt() {
  PtyShell sh(limited(0));
  sh.waitPrompt();
  EXPECT_TRUE(proc::eventually([&] { return proc::readingKeys(sh.pid()); }));
  return proc::statusKb(sh.pid(), "VmData") * 1024;
}

// Ended by itself, with 0 (Ctrl-D) or 1 (no line could be edited any more),
// and the terminal as it was before the shell.
void expectCleanEnd(PtyShell& sh) {
  const int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
  EXPECT_LE(WEXITSTATUS(st), 1);
  termios now{};
  ASSERT_EQ(::tcgetattr(sh.master(), &now), 0);
  const termios& before = sh.initialAttrs();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
}

TEST(OutOfMemory, APasteWhoseRepaintsWouldFillTheMemoryLeftIsPaintedOnceAndRuns) {
  if (kSanitized) GTEST_SKIP() << "no data limit under the sanitizers";
  // A long line and some hundred cursor moves in one paste: a repaint for
  // each key would make some hundred kB, far more than the limit leaves;
  // painted once, when the read is used up, the line fits and runs.
  PtyShell sh(limited(dataAtPrompt() + 32L * 1024));
  sh.waitPrompt();
  std::string paste = "echo " + std::string(100, 'x');
  for (int i = 0; i < 300; ++i) paste += mavok::test::keys::kLeft;
  paste += "\n";
  sh.type(paste);
  const std::string ran = "\n" + std::string(100, 'x') + "\n$$ ";
  EXPECT_EQ(sh.readUntil(ran).find(kNoMemory), std::string::npos);
  EXPECT_EQ(sh.result("echo after"), "after\n");
  sh.type("\x04");
  expectCleanEnd(sh);
}

TEST(OutOfMemory, ALineTypedKeyByKeyNeverAbortsWhereverMemoryRunsOut) {
  if (kSanitized) GTEST_SKIP() << "no data limit under the sanitizers";
  // Limits from well below what the shell has at its prompt up to that: the
  // shortage comes at one key or another of the line, or at none. A shell
  // that cannot start under a limit is no test of the editor.
  const long prompt = dataAtPrompt();
  int given = 0;
  for (long limit = prompt - 64L * 1024; limit <= prompt; limit += 4096) {
    SCOPED_TRACE(testing::Message() << "limit " << limit << ", " << prompt << " at the prompt");
    PtyShell sh(limited(limit));
    if (!waitsOrEnded(sh, [] { return true; }) || ended(sh) ||
        sh.output().find("$$ ") == std::string::npos) {
      sh.waitExit();
      continue;
    }
    const std::size_t from = sh.output().find("$$ ");
    for (char c : "echo " + std::string(120, 'x')) {
      if (ended(sh)) break;
      const long before = proc::reads(sh.pid());
      sh.type(std::string(1, c));
      settle(sh, before);
    }
    if (!ended(sh)) sh.type("\x04");
    expectCleanEnd(sh);
    // Counted once the end has been waited for: a shell that could not go
    // on says so as it ends, and what it said last may not have been read
    // when the end was seen.
    given += sh.output().find(kNoMemory, from) != std::string::npos;
  }
  EXPECT_GT(given, 0) << "no limit made the editor run short";
}

}  // namespace
