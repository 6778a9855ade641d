// Lists, pipelines and redirections as the parser reads them: which commands
// run, in what order with the scan of the rest, what "&&" and "||" skip, and
// which lines are refused. Programs and pipelines are stand-ins (marks in the
// output); a built-in's redirections are made for real in the test's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/messages.hpp"
#include "lang_testkit.hpp"
#include "support/startup_listing.hpp"
#include "vars/vars.hpp"

namespace mavok::test {
namespace {

class Lists : public LangTest {
 protected:
  void checkAll(std::initializer_list<LineCase> cases) {
    for (const LineCase& c : cases) {
      check(c);
      // Nothing of a line is left for the next.
      EXPECT_EQ(run("echo next"), "next\n") << "after " << c.line;
      ASSERT_EQ(run("set status = 0"), "");
    }
  }
  bool exists(const std::string& name) const {
    struct stat st;
    return ::stat((dir_.path() + "/" + name).c_str(), &st) == 0;
  }
  std::string wd() const { return dir_.path() + "\n"; }
  static std::string cannotOpen(const std::string& target, int e) {
    return text(msg::kCannotOpen, target) + std::strerror(e) + "\n";
  }
};

// Each command runs once the token after it shows it complete, before the
// rest is scanned: a later word is substituted after the earlier commands
// ran, and its messages come after their output.
TEST_F(Lists, EachCommandRunsBeforeTheNextIsScanned) {
  checkAll({
      {"echo a ; echo b", "a\nb\n", 0},
      {"echo a;echo b;", "a\nb\n", 0},
      {"set x = 1 ; echo $x", "1\n", 0},
      {"set x = 1;set x = a$x;echo $x", "a1\n", 0},
      {"unset status ; echo $status", "\n", 0},
      {"cd home ; pwd", "<cd home>" + dir_.path() + "/home\n", 0},
      {"pwd ; echo $(y", wd() + text(msg::kNoClosingParen) + "\n", 0},
      {"ls ; x", "<run ls><run x>", 0},
      {"ls & x & y", "<run ls &><run x &><run y>", 0},
      {"ls &", "<run ls &>", 0},
      // A built-in is not sent to the background: "&" only ends it.
      {"pwd & echo b", wd() + "b\n", 0},
      {"exit ; echo x", text(msg::kFarewell) + "<end 0>", 0},
      // Redirected, it waits for the token after its target: what that
      // token's scan says comes first.
      {"pwd > f $(y", text(msg::kNoClosingParen) + wd() + kParseErr, 1},
      {"pwd > f ; echo $(y", wd() + text(msg::kNoClosingParen) + "\n", 0},
      // Without an operator after it, a command at its last token runs at
      // once, as it always did.
      {"pwd $(y", wd() + text(msg::kNoClosingParen) + kParseErr, 1},
      {"cd / $(y", "<cd />" + text(msg::kNoClosingParen) + kParseErr, 1},
  });
}

// The outcome of the last pipeline that ran decides: a program by `status`,
// a built-in by whether it wrote a diagnostic. A skipped command is still
// scanned, with its messages, and changes no outcome.
TEST_F(Lists, AndAndOrOrFollowTheLastOutcome) {
  checkAll({
      {"a && b", "<run a><run b>", 0},
      {"false && b", "<run false>", 0},
      {"a || b", "<run a>", 0},
      {"false || b", "<run false><run b>", 0},
      {"false && b || c", "<run false><run c>", 0},
      {"a || b && c", "<run a><run c>", 0},
      {"false && b && c || d", "<run false><run d>", 0},
      {"false || false || c", "<run false><run false><run c>", 0},
      {"false ; echo $status", "<run false>1\n", 0},
      {"false && b ; c", "<run false><run c>", 0},
      {"false&&b||c", "<run false><run c>", 0},
      {"cd nosuch && echo x", "<cd nosuch>" + text(msg::kCannotEnter, "nosuch"), 0},
      {"cd nosuch || echo x", "<cd nosuch>" + text(msg::kCannotEnter, "nosuch") + "x\n", 0},
      {"echo a && echo b", "a\nb\n", 0},
      {"pwd || echo b", wd(), 0},
      {"false && echo $(y", "<run false>" + text(msg::kNoClosingParen), 0},
      {"false && set x = 1 ; echo $x", "<run false>\n", 0},
      // A built-in leaves `status` as it was.
      {"false ; echo a && echo $status", "<run false>a\n1\n", 0},
      {"echo a > nosuch/f || echo b", cannotOpen("nosuch/f", ENOENT) + "b\n", 0},
      {"echo a > nosuch/f && echo b", cannotOpen("nosuch/f", ENOENT), 0},
  });
}

// Operators that do not fit are a syntax error with the message of every
// other; what ran before it stands, nothing after it runs.
TEST_F(Lists, OperatorsThatDoNotFitAreASyntaxError) {
  checkAll({
      {"| ls", kParseErr, 1},
      {"; ls", kParseErr, 1},
      {"&& ls", kParseErr, 1},
      {"ls |", kParseErr, 1},
      {"ls | | x", kParseErr, 1},
      {"ls | ; x", kParseErr, 1},
      {"ls && && b", "<run ls>" + kParseErr, 1},
      {"ls &&", "<run ls>" + kParseErr, 1},
      {"ls ||", "<run ls>" + kParseErr, 1},
      {"ls ; ; b", "<run ls>" + kParseErr, 1},
      {"ls & & b", "<run ls &>" + kParseErr, 1},
      {"ls >", kParseErr, 1},
      {"ls > ; b", kParseErr, 1},
      {"ls > > f", kParseErr, 1},
      {"ls 2>&x", kParseErr, 1},
      {"ls 2>&12", kParseErr, 1},
      {"ls >& f", kParseErr, 1},
      {"ls > cd", kParseErr, 1},
      // A pipeline complete at a token that cannot follow runs first.
      {"ls | echo a | pwd x", "<job ls | echo a | pwd>" + kParseErr, 1},
      {"echo a | }", kParseErr, 1},
      {"pwd > f x", wd() + kParseErr, 1},
      {"ls > f }", "<job ls > f>" + kParseErr, 1},
      {"ls | wc $(y }", text(msg::kNoClosingParen) + "<job ls | wc >" + kParseErr, 1},
      {"ls | wc { 1 + }", kParseErr, 1},
  });
  EXPECT_FALSE(exists("f2")) << "a refused line opened a file";
}

// A pipeline goes to the launch whole, as its job shows it: the words after
// substitution, the redirections as typed, the commands joined by " | ".
TEST_F(Lists, PipelinesAndRedirectedProgramsGoToTheLaunchWhole) {
  ASSERT_EQ(run("set v = out"), "");
  checkAll({
      {"ls | wc -l", "<job ls | wc -l>", 0},
      {"ls|wc|cat", "<job ls | wc | cat>", 0},
      {"echo a $v | cat", "<job echo a out | cat>", 0},
      {"pwd | set | cd x | cd | cd.. | getenv", "<job pwd | set | cd x | cd | cd.. | getenv>", 0},
      {"set a = b | unset a | setenv a | exit", "<job set a = b | unset a | setenv a | exit>", 0},
      {"ls > $v -l", "<job ls -l > out>", 0},
      {"ls -l > out 2>&1 &", "<job ls -l > out 2>&1 &>", 0},
      {"ls 2>>log <in", "<job ls 2>> log < in>", 0},
      {"> f ls", "<job ls > f>", 0},
      {"ls > { 1 + 2 }", "<job ls > 3>", 0},
      {"ls | false && echo x", "<job ls | false>", 0},
      {"false | ls && echo x", "<job false | ls>x\n", 0},
      {"ls | wc & echo x", "<job ls | wc &>x\n", 0},
      {"ls \"a | b\" > \"c d\"", "<job ls a | b > c d>", 0},
      // A job command is a program as far as the line goes.
      {"jobs > f", "<job jobs > f>", 0},
  });
}

// A built-in's redirections are made in the shell, left to right, before it
// runs: a target that cannot be opened stops the command with its message.
TEST_F(Lists, ABuiltinsRedirectionsAreMadeBeforeItRuns) {
  ASSERT_EQ(::mkdir((dir_.path() + "/d").c_str(), 0755), 0);
  checkAll({
      {"echo a > f1", "a\n", 0},
      {"echo a>f2 b", "a b\n", 0},
      {"pwd >> f3", wd(), 0},
      {"set > f4", startupListing(home_), 0},
      {"echo a > d", cannotOpen("d", EISDIR), 0},
      {"echo a < nosuch > f5", cannotOpen("nosuch", ENOENT), 0},
      {"echo a 1>&7", cannotOpen("7", EBADF), 0},
      {"cd home > nosuch/x ; pwd", cannotOpen("nosuch/x", ENOENT) + wd(), 0},
      {"> f6", "", 0},
      {"echo \"a > b\"", "a > b\n", 0},
  });
  for (const char* f : {"f1", "f2", "f3", "f4", "f6"}) EXPECT_TRUE(exists(f)) << f;
  EXPECT_FALSE(exists("f5")) << "a redirection after a failed one was made";
}

}  // namespace
}  // namespace mavok::test
