// Lines a careless or a hostile user may type, through the real shell in a
// terminal: each gets its message or its result, in the order the shell
// writes them, and the shell answers the next line as usual.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"

namespace mavok::test {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

struct Case {
  std::string line;
  std::string answer;  // output and messages after the Enter, in order
};

// Each line is typed at a prompt; after each, `echo ok` must still work.
void expectAnswers(PtyShell& sh, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    ASSERT_LE(c.line.size(), static_cast<std::size_t>(kMaxLine)) << c.line;
    EXPECT_EQ(sh.result(c.line), c.answer) << c.line;
    EXPECT_EQ(sh.result("echo ok"), "ok\n") << "after " << c.line;
  }
}

class HostileLines : public ::testing::Test {
 protected:
  // Values that refer to themselves, directly, through each other, and
  // growing at every pass; only the environment can bring a '$' in.
  PtyShell sh{{.env = {{"LOOP", "$(LOOP)"},
                       {"PING", "$(PONG)"},
                       {"PONG", "$(PING)"},
                       {"TWICE", "$(TWICE)$(TWICE)"}}}};
  void SetUp() override { sh.waitPrompt(); }
};

TEST_F(HostileLines, Operators) {
  expectAnswers(sh, {
                        {"echo % ( ) * + - / = ^ x", kParseErr},
                        {"% x", kParseErr},
                        // The first "^" is an operator, the last, at the end, an unknown
                        // character met while the line is drained.
                        {"^ ^ ^", unknown('^') + kParseErr},
                        {"& & &", kParseErr},
                        {"echo a & ; c", "a\n" + kParseErr},
                        {"set a = = b", kParseErr},
                        {"echo set unset getenv setenv exit pwd cd cd.. sin cos", kParseErr},
                        {"echo { 1 + 2 - 3 * 4 / 5 % 6 ^ 7 }", "0.6\n"},
                        {"echo { - sin - cos - 0 }", "0.841471\n"},
                        {"echo { 1 - - - 1 }", "0\n"},
                        {"echo { 1 / 0 } { - 1 / 0 }", "inf -inf\n"},
                        {"echo { + }", kParseErr},
                    });
}

TEST_F(HostileLines, UnbalancedQuotesBracesAndParentheses) {
  expectAnswers(sh, {
                        {"echo \"abc", unknown('"')},
                        {"echo \"a b\" \"c", unknown('"')},
                        {"echo \"\"", unknown('"') + unknown('"')},
                        {"\"", unknown('"')},
                        {"echo 'a b", "'a b\n"},
                        {"echo { 1 + 2", kParseErr},
                        {"echo 1 }", "1\n" + kParseErr},
                        {"echo }}}{{{", kParseErr},
                        {"{", kParseErr},
                        {"}", kParseErr},
                        {"echo { { 1 } }", kParseErr},
                        {"echo {1}{2}{3", kParseErr},
                        // Sixty open parentheses fill a line; without blanks they are a word.
                        {"{" + repeat(" (", 60) + " 1", kParseErr},
                        {"echo " + repeat("(", 60) + repeat(")", 60),
                         repeat("(", 60) + repeat(")", 60) + "\n"},
                        {"echo {" + repeat(" (", 29) + " 1" + repeat(" )", 29) + " }", "1\n"},
                        {"echo { ) 1 ( }", kParseErr},
                    });
}

TEST_F(HostileLines, DollarsAtTheEndAndSelfReferringVariables) {
  const std::string noParen = text(msg::kNoClosingParen);
  const std::string loop = text(msg::kSubstLoop);
  const std::string denied = text(msg::kSystemError, std::strerror(EACCES));
  expectAnswers(sh, {
                        {"echo $", "\n"},
                        // An empty program name: every directory along PATH refuses it.
                        {"$", denied},
                        {"$(", noParen + denied},
                        {"echo $(", noParen + "\n"},
                        {"echo a$", "a\n"},
                        {"echo a$(", noParen + "a\n"},
                        {"echo \"$(\"", noParen + "\n"},
                        {"echo $)", "\n"},
                        // The prompt's text in the line: its answer still ends at the prompt
                        // after the Enter, not at the repaint.
                        {"echo $($($( $$$$", noParen + " \n"},
                        {"echo $($($( $$ $$", noParen + "  \n"},
                        {"echo $$ ", "\n"},
                        {"set a = $a", ""},
                        {"echo x$(a)x", "xx\n"},
                        {"set a = 1", ""},
                        {"set a = $(a)$(a)", ""},
                        {"set a = $(a)$(a)", ""},
                        {"set a = { $a * 2 }", ""},
                        {"echo $a", "2222\n"},
                        {"set b = $(b", noParen},
                        {"echo [$(b)]", unknown('[') + unknown(']')},
                        {"echo $LOOP", loop + "$LOOP\n"},
                        {"echo $(PING)x", loop + "$(PING)x\n"},
                        {"echo $TWICE", text(msg::kWordTooLong) + "$TWICE\n"},
                        // The word left as typed makes a shell variable that names itself.
                        {"set LOOP = $LOOP", loop},
                        {"echo $LOOP", loop + "$LOOP\n"},
                        {"setenv LOOP", ""},
                    });
}

// A character the scanner skips would change what the line names: the line
// runs nothing after it, and status stays as the last program left it.
TEST_F(HostileLines, ALineWithAnUnknownCharacterRunsNothingAfterIt) {
  // Without its "[" and "]" the path is the file's own: /tmp/.../its/path.
  sh.tmp().mkdir("its");
  const std::string victim = sh.tmp().write("its/path", "keep");
  sh.tmp().write("note", "");
  ASSERT_EQ(sh.result("false"), "");
  const std::string brackets = unknown('[') + unknown(']');
  expectAnswers(sh, {
                        {"rm [" + victim + "]", brackets},
                        {"ls [note]", brackets},
                        {"cd [its]", brackets},
                        {"true [", unknown('[')},
                        {"[ exit", unknown('[')},
                        {"echo first & echo [", "first\n" + unknown('[')},
                        {"pwd [", sh.dir() + "\n" + unknown('[')},
                        {"echo \"~/x #1\"", "~/x #1\n"},
                    });
  EXPECT_EQ(::access(victim.c_str(), F_OK), 0) << "rm ran";
  EXPECT_EQ(sh.result("echo $status"), "1\n");
}

// Each line's arithmetic starts on an empty stack, however many expressions
// were abandoned before.
TEST_F(HostileLines, AbandonedExpressionsLeaveNothingBehind) {
  for (int i = 0; i < kStackSize; ++i) ASSERT_EQ(sh.result("echo { 9 9 }"), kParseErr);
  EXPECT_EQ(sh.result("echo { 2 }"), "2\n");
  EXPECT_EQ(sh.result("echo { 1 + 2 }"), "3\n");
}

// The most a typed line can hold: 64 arguments, 61 prefix operators.
TEST_F(HostileLines, LinesAtTheLengthLimit) {
  expectAnswers(sh, {
                        {"a" + repeat(" a", 63), text(msg::kUnknownCommand, "a")},
                        {"echo" + repeat(" a", 60) + " &", repeat("a ", 59) + "a\n"},
                        {"{" + repeat(" -", 61) + " 1 }", text(msg::kUnknownCommand, "-1")},
                        {"echo {" + repeat(" ( 1 +", 19) + " 1 }", kParseErr},
                    });
}

// A paste of a megabyte in one write: the editor keeps the first characters
// of the line and rings once for the rest; Enter warns first, and the next
// Enter runs the line as it was kept.
TEST_F(HostileLines, AMegabytePaste) {
  std::string paste = "echo ";
  while (paste.size() < (1U << 20)) paste += "0123456789";
  std::atomic<bool> written{false};
  ssize_t n = -1;
  // The shell paints while it reads: keep reading its output meanwhile.
  std::thread writer([&] {
    n = ::write(sh.master(), paste.data(), paste.size());
    written = true;
  });
  while (!written) sh.drain(20);
  writer.join();
  EXPECT_EQ(n, static_cast<ssize_t>(paste.size()));
  sh.type("\n");
  sh.readUntil("\n" + text(msg::kInputLost) + "$$ ");
  EXPECT_EQ(sh.result(""), paste.substr(5, kMaxLine - 5) + "\n");
  EXPECT_EQ(std::count(sh.output().begin(), sh.output().end(), '\a'), 1);
  EXPECT_EQ(sh.result("echo ok"), "ok\n");
}

}  // namespace
}  // namespace mavok::test
