// The parser runs each rule's action the moment it reduces the rule and reads
// a token only when it needs one; so effects, output and the scanner's and
// parser's messages come in a fixed order, which these tests pin down.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/parser.hpp"
#include "lang/scanner.hpp"
#include "lang_testkit.hpp"
#include "support/capture.hpp"
#include "support/startup_listing.hpp"
#include "vars/vars.hpp"

namespace mavok::test {
namespace {

class Parser : public LangTest {
 protected:
  std::string cwd() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? buf : "";
  }
  std::string listing() { return startupListing(home_); }
};

TEST_F(Parser, WhenActionsRun) {
  const std::string farewell = text(msg::kFarewell);
  const std::string wd = cwd() + "\n";
  const LineCase cases[] = {
      // Nothing after `exit` is scanned: no message for "[" or "$(".
      {"exit x", farewell + "<end 0>", 0},
      {"exit [ $(y", farewell + "<end 0>", 0},
      {"pwd x", wd + kParseErr, 1},
      {"cd.. x", "<cd ..>" + kParseErr, 1},
      {"cd = x", "<cd " + home_ + ">" + kParseErr, 1},
      {"cd =", "<cd =>" + text(msg::kCannotEnter, "="), 0},
      {"echo a }", "a\n" + kParseErr, 1},
      {"echo cd", kParseErr, 1},
      // "&" joins a list: what follows it runs too.
      {"echo a & b", "a\n<run b>", 0},
      {"ls & x", "<run ls &><run x>", 0},
      // After a trailing "&" the command runs before the next token is
      // scanned, so ahead of that token's message.
      {"echo a & [", "a\n" + unknown('['), 0},
      {"ls & [", "<run ls &>" + unknown('['), 0},
      {"ls { 1", kParseErr, 1},
      {"set &", listing(), 0},
      {"set & }", listing() + kParseErr, 1},
      {"set a b", kParseErr, 1},
      {"& x", kParseErr, 1},
      {"pwd [", wd + unknown('['), 0},
      // The rest of a bad line is still scanned, with all its messages, and
      // only then is the parse error written.
      {"pwd x $(y", wd + text(msg::kNoClosingParen) + kParseErr, 1},
      // A command that cannot go on runs before the next word is scanned;
      // an argument list ends only after it.
      {"cd / $(y", "<cd />" + text(msg::kNoClosingParen) + kParseErr, 1},
      {"echo a $(y", text(msg::kNoClosingParen) + "a \n", 0},
      {"set $(y", text(msg::kNoClosingParen) + kParseErr, 1},
      // The operand of cd is a word: a brace is no operand, so cd goes home.
      {"cd { 1 }", "<cd " + home_ + ">" + kParseErr, 1},
      {"echo a } [ \"\" z\n", "a\n" + unknown('[') + unknown('"') + unknown('"') + "\n" + kParseErr,
       1},
  };
  for (const auto& c : cases) check(c);
}

// Once the scanner has reported a character it skips, the line is no longer
// what was typed: no action of the line runs after the message, while the
// scan, the parse and the arithmetic go on with every message of their own.
// What ran before the message stands.
TEST_F(Parser, NothingRunsAfterAnUnknownCharacter) {
  const std::string wd = cwd() + "\n";
  const std::string stray = text(msg::kStrayChars);
  const LineCase cases[] = {
      // What a POSIX habit types: without the skipped character the command
      // would name something else.
      {"rm [ab].txt", unknown('[') + unknown(']'), 0},
      {"echo `date`", unknown('`') + unknown('`'), 0},
      {"rm a\\", unknown('\\'), 0},
      {"a]b", unknown(']'), 0},
      {"\"abc", unknown('"'), 0},
      {"echo a ]", unknown(']'), 0},
      {"ls [ [", unknown('[') + unknown('['), 0},
      // Every kind of command.
      {"cd [", unknown('['), 0},
      {"cd [/x", unknown('['), 0},
      {"[ cd..", unknown('['), 0},
      {"[ exit", unknown('['), 0},
      {"[ pwd", unknown('['), 0},
      {"[ getenv", unknown('['), 0},
      {"set [", unknown('['), 0},
      {"set a = [b", unknown('['), 0},
      {"unset [home", unknown('['), 0},
      {"setenv [X", unknown('['), 0},
      // Syntax errors and arithmetic keep their messages; the value is still
      // computed, and dropped.
      {"echo [ }", unknown('[') + kParseErr, 1},
      {"echo { 1x } [", stray + unknown('['), 0},
      {"echo { 1 [ + 2x }", unknown('[') + stray, 0},
      // A command carried out before the message stands.
      {"echo first & echo [", "first\n" + unknown('['), 0},
      {"echo first ; echo [ ; pwd", "first\n" + unknown('['), 0},
      {"pwd [", wd + unknown('['), 0},
      {"cd.. [", "<cd ..>" + unknown('['), 0},
      {"set b = c [", unknown('['), 0},
      {"exit [", text(msg::kFarewell) + "<end 0>", 0},
      // Quotes pass the characters into a word.
      {"echo \"~/x #1\"", "~/x #1\n", 0},
  };
  for (const auto& c : cases) {
    check(c);
    // The mark goes with its line.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(run("echo ok"), "ok\n") << "after " << c.line;
  }
  EXPECT_EQ(findvar("a"), "") << "set ran";
  EXPECT_EQ(findvar("b"), "c") << "set ran before the message";
  EXPECT_EQ(findvar("home"), home_) << "unset ran";
  EXPECT_EQ(std::getenv("X"), nullptr) << "setenv ran";
}

// The marks a POSIX habit types: "~" for a home directory, "\\" before a
// character meant as text, "#" before a note.
TEST_F(Parser, HomesEscapesAndCommentsMeanWhatTheyDoElsewhere) {
  const passwd* root = ::getpwnam("root");
  ASSERT_NE(root, nullptr);
  const std::string rootHome = root->pw_dir;
  setvar("x", "1");
  const LineCase cases[] = {
      {"echo ~", home_ + "\n", 0},
      {"echo ~/x ~/", home_ + "/x " + home_ + "/\n", 0},
      {"cd ~", "<cd " + home_ + ">", 0},
      {"rm ~/its/path", "<run rm " + home_ + "/its/path>", 0},
      {"echo ~root ~root/bin", rootHome + " " + rootHome + "/bin\n", 0},
      {"echo ~nosuch ~nosuch/x", "~nosuch ~nosuch/x\n", 0},
      // Anywhere but at the start of a word, escaped, or quoted: text.
      {"echo a~ a~/b ~~ \\~ \\~/x \"~\"", "a~ a~/b ~~ ~ ~/x ~\n", 0},
      {"set t = ~/$(x)", "", 0},
      {"echo $t", home_ + "/1\n", 0},
      {"echo \\$home $(home)\\$x \\\\$x", "$home " + home_ + "$x \\1\n", 0},
      {"echo \"\\$home $(x) \\\"\\\\\\n\"", "$home 1 \"\\\\n\n", 0},
      {"rm a\\ b \\; \\>", "<run rm a b ; >>", 0},
      {"\\exit", "<run exit>", 0},
      {"ls # note", "<run ls>", 0},
      {"# exit", "", 0},
      {"echo a#b a # } $(y", "a#b a\n", 0},
      {"ls & # x", "<run ls &>", 0},
  };
  for (const auto& c : cases) check(c);
}

// HOME is taken as it is, a "$" in it as text, and as nothing when unset.
TEST_F(Parser, AHomeIsTakenAsItIs) {
  ::setenv("HOME", "/h$x", 1);
  EXPECT_EQ(run("echo ~/a"), "/h$x/a\n");
  ::unsetenv("HOME");
  EXPECT_EQ(run("echo ~/a ~"), "/a \n");
}

TEST_F(Parser, InvalidFromTheStartRunsNothing) {
  ASSERT_EQ(::mkdir("d", 0755), 0);
  const LineCase cases[] = {
      {"unset { 1 }", kParseErr, 1}, {"unset &", kParseErr, 1},
      {"setenv = x", kParseErr, 1},  {"set a = &", kParseErr, 1},
      {"set a = = b", kParseErr, 1}, {"set { 1 } { 2 }", kParseErr, 1},
      {"echo { } x", kParseErr, 1},  {"echo { { 1 } }", kParseErr, 1},
      {"}", kParseErr, 1},           {"= x", kParseErr, 1},
      {"cd d", "<cd d>", 0},
  };
  for (const auto& c : cases) check(c);
  EXPECT_EQ(run("set"), listing()) << "set and unset changed nothing";
}

TEST_F(Parser, CommandsAndTheirArguments) {
  const LineCase cases[] = {
      {"", "", 0},
      {"  \t ", "", 0},
      {"echo", "", 0},
      {"echo a   b", "a b\n", 0},
      {"echo a &", "a\n", 0},
      {"echo exit", kParseErr, 1},
      {"echo a { 1 + 1 } b", "a 2 b\n", 0},
      {"echo a;b", "a\n<run b>", 0},  // ";" ends a command
      {"\"\"", unknown('"') + unknown('"'), 0},
      // Single words, so external commands.
      {"cd..x", "<run cd..x>", 0},
      {"exits", "<run exits>", 0},
      {"EXIT", "<run EXIT>", 0},
      {"1+2", "<run 1+2>", 0},
      {"a;b c", "<run a><run b c>", 0},
      {"\"exit\" a", "<run exit a>", 0},
      {"ls -l &", "<run ls -l &>", 0},
      {"ls {1}{2}", "<run ls 1 2>", 0},
      {"{ 1 + 2 } x", "<run 3 x>", 0},
      {"{ ( 1 ) }", "<run 1>", 0},
      {"{ ( 1 )}", kParseErr, 1},
      {"{ 2^3 }", unknown('^') + kParseErr, 1},
  };
  for (const auto& c : cases) check(c);
}

// Parentheses and prefix operators may nest 200 deep. No line from the editor
// comes near; a deeper one is abandoned, its rest drained first, and the
// next line parses as usual. The argument list is no nesting: however long,
// it keeps the arguments that fit.
TEST_F(Parser, NestingIsBoundedAtTwoHundredLevels) {
  const auto repeat = [](std::string_view s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
  };
  const auto parens = [&](int n) { return repeat(" (", n) + " 1" + repeat(" )", n); };
  const std::string overflow = "mavok: parser stack overflow\n";
  const struct {
    std::string line;
    std::string happens;
    int rc;
  } cases[] = {
      {"echo {" + parens(200) + " }", "1\n", 0},
      {"echo {" + parens(201) + " } [", unknown('[') + overflow, 2},
      {"echo {" + repeat(" -", 200) + " 1 }", "1\n", 0},
      {"echo {" + repeat(" -", 201) + " 1 }", overflow, 2},
      // Levels of both kinds count together; closed ones are given back.
      {"echo {" + repeat(" - (", 100) + " 1" + repeat(" )", 100) + " }", "1\n", 0},
      {"echo {" + repeat(" - (", 100) + " - 1" + repeat(" )", 100) + " }", overflow, 2},
      {"echo {" + repeat(" ( cos", 100) + " 0" + repeat(" )", 100) + " + - 1 }", "-0.260915\n", 0},
      {"echo {" + parens(150) + " +" + parens(150) + " }", "2\n", 0},
      // Arguments already collected stay; the command is not run.
      {"ls a {" + parens(201) + " }", overflow, 2},
      {"echo" + repeat(" a", 20000), repeat("a ", kArgSlots - 2) + "a\n", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.line), c.happens) << c.line.substr(0, 20) << "... of " << c.line.size();
    EXPECT_EQ(rc_, c.rc) << c.line.substr(0, 20) << "... of " << c.line.size();
  }
  EXPECT_EQ(run("echo { - - 1 }"), "1\n") << "the next line parses as usual";
}

// A read error on the line's stream cannot be told from a short line, so
// the shell stops rather than run half a command.
TEST(ParserDeath, AnUnreadableLineEndsTheProcessWithTwo) {
  std::string expected;
  for (char c : text(msg::kLineUnreadable)) {
    if (c == '.') expected += '\\';
    expected += c;
  }
  EXPECT_EXIT(
      {
        // Reading a directory fails with EISDIR.
        yyin = std::fopen("/", "r");
        if (!yyin) std::exit(99);
        yyparse();
      },
      ::testing::ExitedWithCode(2), expected);
}

TEST_F(Parser, PwdPrintsTheWorkingDirectory) {
  std::string out, err;
  runApart("pwd", out, err);
  EXPECT_EQ(out, dir_.path() + "\n");
  EXPECT_EQ(err, "");
}

// A directory path longer than 512 bytes is printed and exported whole.
TEST_F(Parser, LongPathsArePrintedAndExportedWhole) {
  std::string deep = dir_.path();
  const std::string part(60, 'p');
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(part.c_str()), 0);
    deep += "/" + part;
  }
  ASSERT_GT(deep.size(), 700U);
  EXPECT_EQ(run("pwd"), deep + "\n");
  EXPECT_EQ(run("cd ."), "<cd .>");
  ASSERT_NE(std::getenv("CWD"), nullptr);
  EXPECT_EQ(std::getenv("CWD"), deep);
}

// When the working directory has been removed its path cannot be had: pwd
// says why on standard error and prints nothing, and CWD keeps its value.
TEST_F(Parser, AWorkingDirectoryWithoutAPath) {
  ::setenv("CWD", "before", 1);
  ASSERT_EQ(::mkdir("gone", 0755), 0);
  ASSERT_EQ(::chdir("gone"), 0);
  ASSERT_EQ(::rmdir((dir_.path() + "/gone").c_str()), 0);

  std::string out, err;
  runApart("pwd", out, err);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, text(msg::kSystemError, std::strerror(ENOENT)));

  runApart("cd .", out, err);
  EXPECT_EQ(out, "<cd .>");
  EXPECT_EQ(err, "");
  EXPECT_STREQ(std::getenv("CWD"), "before");
}

TEST_F(Parser, CdTargetsAndCwd) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  setvar("d", "sub");
  const struct {
    const char* line;
    std::string target;  // asked for
    std::string cwd;     // the working directory and CWD after it
  } cases[] = {
      {"cd", home_, home_},
      {"cd sub", "sub", dir_.path() + "/sub"},
      {"cd $(d)", "sub", dir_.path() + "/sub"},
      {"cd /", "/", "/"},   // a word at the end of the line
      {"cd / ", "/", "/"},  // the operator
      {"cd..", "..", std::string(dir_.path()).substr(0, dir_.path().rfind('/'))},
      {"cd ..", "..", std::string(dir_.path()).substr(0, dir_.path().rfind('/'))},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    ::unsetenv("CWD");
    ::setenv("PWD", "before", 1);
    EXPECT_EQ(run(c.line), "<cd " + c.target + ">") << c.line;
    EXPECT_EQ(rc_, 0) << c.line;
    EXPECT_EQ(cwd(), c.cwd) << c.line;
    for (const char* name : {"CWD", "PWD"}) {
      ASSERT_NE(std::getenv(name), nullptr) << c.line << name;
      EXPECT_EQ(std::getenv(name), c.cwd) << c.line << name;
    }
    EXPECT_STREQ(std::getenv("OLDPWD"), "before") << c.line;
  }
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(run("cd / x"), "<cd />" + kParseErr);
  EXPECT_EQ(cwd(), "/");
}

TEST_F(Parser, AFailedCdChangesNothing) {
  ::setenv("CWD", "before", 1);
  ::setenv("PWD", "pwd", 1);
  ::setenv("OLDPWD", "nosuch2", 1);
  const struct {
    const char* line;
    std::string out, err;
  } cases[] = {
      {"cd nosuch", "<cd nosuch>", text(msg::kCannotEnter, "nosuch")},
      // Back to OLDPWD, which names no directory.
      {"cd -", "<cd nosuch2>", text(msg::kCannotEnter, "nosuch2")},
  };
  for (const auto& c : cases) {
    std::string out, err;
    runApart(c.line, out, err);
    EXPECT_EQ(out, c.out) << c.line;
    EXPECT_EQ(err, c.err) << c.line;
    EXPECT_EQ(cwd(), dir_.path()) << c.line;
    EXPECT_STREQ(std::getenv("CWD"), "before") << c.line;
    EXPECT_STREQ(std::getenv("PWD"), "pwd") << c.line;
    EXPECT_STREQ(std::getenv("OLDPWD"), "nosuch2") << c.line;
  }
}

// "-" is OLDPWD, printed once the change is made; without it nothing is
// tried, not even a directory named "-".
TEST_F(Parser, CdBackTakesOldpwd) {
  ASSERT_EQ(::mkdir("-", 0755), 0);
  ::setenv("PWD", dir_.path().c_str(), 1);
  EXPECT_EQ(run("cd -"), text(msg::kCannotEnter, "-"));
  EXPECT_EQ(cwd(), dir_.path());
  EXPECT_EQ(std::getenv("OLDPWD"), nullptr);
  EXPECT_EQ(run("cd ./-"), "<cd ./->");
  EXPECT_EQ(run("cd -"), "<cd " + dir_.path() + ">" + dir_.path() + "\n");
  EXPECT_EQ(cwd(), dir_.path());
  EXPECT_EQ(std::getenv("OLDPWD"), dir_.path() + "/-");
  EXPECT_EQ(run("cd -"), "<cd " + dir_.path() + "/->" + dir_.path() + "/-\n");
  EXPECT_EQ(cwd(), dir_.path() + "/-");
}

// `cd` alone reads HOME as it is at that moment.
TEST_F(Parser, CdAloneFollowsHome) {
  ASSERT_EQ(::mkdir("other", 0755), 0);
  ::setenv("HOME", (dir_.path() + "/other").c_str(), 1);
  EXPECT_EQ(run("cd"), "<cd " + dir_.path() + "/other>");
  EXPECT_EQ(cwd(), dir_.path() + "/other");
  // Without HOME there is no directory to go to, and the shell says so.
  ::unsetenv("HOME");
  EXPECT_EQ(run("cd"), "<cd >" + text(msg::kCannotEnter, ""));
  EXPECT_EQ(cwd(), dir_.path() + "/other");
}

}  // namespace
}  // namespace mavok::test
