// The shell under a data limit too low for what it does: it says it lacks
// memory and goes on, or ends with status 1; it never aborts, and the
// terminal is left as the user had it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/messages_text.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

using test::PtyShell;
using test::text;
namespace proc = test::proc;

PtyShell limited(rlim_t bytes) {
  return PtyShell({.splitStderr = true, .inChild = [bytes] {
                     const struct rlimit rl { bytes, bytes };
                     ::setrlimit(RLIMIT_DATA, &rl);
                   }});
}

// Until the shell shows its prompt (true) or ends (false).
bool reachesPrompt(PtyShell& sh) {
  std::string seen;
  bool prompt = false;
  EXPECT_TRUE(proc::eventually([&] {
    seen += sh.drain(20);
    prompt = seen.find("$$ ") != std::string::npos;
    return prompt || proc::state(sh.pid()) == 'Z';
  }));
  return prompt;
}

void expectTerminalAsFound(PtyShell& sh, rlim_t limit) {
  termios now{};
  ASSERT_EQ(::tcgetattr(sh.master(), &now), 0);
  const termios& was = sh.initialAttrs();
  EXPECT_EQ(now.c_iflag, was.c_iflag) << limit;
  EXPECT_EQ(now.c_oflag, was.c_oflag) << limit;
  EXPECT_EQ(now.c_lflag, was.c_lflag) << limit;
}

// A shell that cannot start says why and ends with 1; one that can runs its
// lines. Below about 140 kB the loader itself gives up, before the shell.
TEST(MemoryLimit, StartUpRunsOrEndsWithOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime cannot start under these limits";
#endif
  bool ended = false, ran = false;
  for (rlim_t limit : {150'000, 175'000, 200'000, 250'000, 300'000, 400'000, 1'000'000}) {
    PtyShell sh = limited(limit);
    if (reachesPrompt(sh)) {
      ran = true;
      EXPECT_EQ(sh.result("echo { 6 * 7 } $status"), "42 0\n") << limit;
      sh.type("exit\n");
      const int st = sh.waitExit();
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << limit << ": " << st;
    } else {
      ended = true;
      const int st = sh.waitExit();
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << limit << ": " << st;
      EXPECT_EQ(sh.err(), text(msg::kNoMemory)) << limit;
    }
    expectTerminalAsFound(sh, limit);
  }
  EXPECT_TRUE(ended) << "no limit was low enough to stop the start";
  EXPECT_TRUE(ran) << "no limit was high enough to start";
}

// The lowest of the limits, in steps of 10 kB, at which the shell starts.
rlim_t lowestStart() {
  for (rlim_t limit = 200'000; limit < 2'000'000; limit += 10'000) {
    PtyShell sh = limited(limit);
    if (reachesPrompt(sh)) return limit;
    sh.waitExit();
  }
  return 0;
}

// Variables until the table can take no more: each refused one is said so,
// the ones before stay, and the shell goes on with its lines.
TEST(MemoryLimit, ManyVariablesAreRefusedOneByOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime cannot start under these limits";
#endif
  const rlim_t limit = lowestStart();
  ASSERT_NE(limit, 0U);
  PtyShell sh = limited(limit + 20'000);
  sh.waitPrompt();
  const std::string value(60, 'v');
  int set = 0;
  for (; set < 5000 && sh.err().empty(); ++set)
    sh.run("set v" + std::to_string(set) + " = " + value);
  ASSERT_EQ(sh.err(), text(msg::kNoMemory)) << "after " << set << " variables";
  // The one refused was the last typed.
  EXPECT_EQ(sh.result("echo $(v" + std::to_string(set - 2) + ")"), value + "\n");
  EXPECT_EQ(sh.result("echo $(v" + std::to_string(set - 1) + ")."), ".\n");
  EXPECT_EQ(sh.result("echo still { 1 + 1 }"), "still 2\n");
  sh.type("exit\n");
  const int st = sh.waitExit();
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  expectTerminalAsFound(sh, limit);
}

// A command loop whose lines each take the whole heap, run short of memory
// and give it back (starved_lines.cpp, a process of its own, so that no
// other state of the test's heap is in the way): what lets each shortage
// throw is the reserve the loop takes again before the line. Without that
// the second shortage finds no room, and the process ends with 1.
TEST(MemoryReserve, IsTakenAgainBeforeEachLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' allocator keeps a heap of its own";
#endif
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(MAVOK_STARVED_LINES, MAVOK_STARVED_LINES, nullptr);
    ::_exit(127);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(child, &st, 0), child);
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
}  // namespace mavok
