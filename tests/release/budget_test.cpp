// What a started shell costs the machine: the memory it has written for
// itself (private dirty), at its first prompt and after a few lines of every
// kind. The budgets leave a wide margin over what the shell needs, so that
// only a real change trips them: a buffer filled at every start, a runtime
// loaded as a library, storage that grows with the lines.
#include <string>

#include <gtest/gtest.h>

#include "support/proc.hpp"
#include "support/pty_shell.hpp"

namespace mavok::test {
namespace {

// On x86-64 with glibc 2.36 the shell has written about 140 kB at its first
// prompt (a C program that does only what a start-up must, about 120; dash
// about 110) and less than 230 after the lines below: the storage the line's
// pipe, the output buffer and the longest line's one repaint take and keep.
constexpr long kAtPromptKb = 200;
constexpr long kAfterLinesKb = 320;

TEST(Budget, PrivateMemoryOfAStartedShell) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime has memory of its own";
#endif
  PtyShell sh;
  sh.waitPrompt();
  const long atPrompt = proc::privateDirtyKb(sh.pid());
  ASSERT_GT(atPrompt, 0);
  EXPECT_LE(atPrompt, kAtPromptKb);

  const std::string pasted = "echo " + std::string(115, 'w');
  for (int round = 0; round < 20; ++round)
    for (const std::string& line : {std::string("echo x"), std::string("/bin/true"),
                                    std::string("echo { sin 1 + 2 ^ 3 % 5 }"),
                                    std::string("set v = x"), std::string("set"), pasted})
      sh.run(line);
  const long afterLines = proc::privateDirtyKb(sh.pid());
  EXPECT_LE(afterLines, kAfterLinesKb) << "at the first prompt: " << atPrompt << " kB";
}

}  // namespace
}  // namespace mavok::test
