#include "editor/complete.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/charset.hpp"
#include "editor/line.hpp"
#include "paint.hpp"
#include "support/keys.hpp"
#include "support/swapped.hpp"
#include "support/temp_dir.hpp"

namespace {

using mavok::Completion;
using mavok::LineEditor;
using mavok::Step;
using mavok::test::TempDir;
using Names = std::vector<std::string>;

// Matches by prefix and hands names out in stored order, repeats included, so the sorted, unique
// lists the tests expect have to come from complete() itself.
struct FakeNames final : mavok::NameSource {
  Names cmds, vars;
  void commands(std::string_view prefix, Names& out) override { take(cmds, prefix, out); }
  void variables(std::string_view prefix, Names& out) override { take(vars, prefix, out); }
  static void take(const Names& from, std::string_view prefix, Names& out) {
    for (const auto& n : from)
      if (n.starts_with(prefix)) out.push_back(n);
  }
};

// A working directory of files, directories and names no word can hold.
class Completing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"alpha", "alpine", "beta", "sub/inner", "sub/index", ".hidden", "sp ace",
                          "d$ollar", "koi\xa4", "#ab", "~ab", "a\\b"})
      tmp.write(f, "");
    tmp.mkdir("only");
    std::filesystem::create_directory_symlink("sub", tmp.path() + "/lnk");
    names.cmds = {"echo", "exit", "ls", "ls", "lsblk", "l s", "x$y", "cd..", "cd"};
    names.vars = {"HOME", "home", "HOME", "(x", "a)b", "", "a b", "$d"};
    ASSERT_NE(::getcwd(back, sizeof back), nullptr);
    ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(back), 0); }

  TempDir tmp;
  FakeNames names;
  char back[4096] = {};
};

TEST_F(Completing, FindsTheNamesOfEachKindOfWord) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t cursor;
    std::size_t start, kept;
    Names found;
    bool directory = false;
  };
  const std::string abs = tmp.path() + "/al";
  const Case cases[] = {
      {"an empty line: every command", "", 0, 0, 0, {"cd", "cd..", "echo", "exit", "ls", "lsblk"}},
      {"the first word", "ls", 2, 0, 0, {"ls", "lsblk"}},
      {"the first word after blanks", "  e", 3, 2, 0, {"echo", "exit"}},
      {"a command's argument is a file", "echo e", 6, 5, 0, {}},
      {"after a blank: the directory",
       "ls ",
       3,
       3,
       0,
       {"alpha", "alpine", "beta", "lnk", "only", "sub"}},
      {"a beginning", "ls al", 5, 3, 0, {"alpha", "alpine"}},
      {"hidden only after a dot", "ls .", 4, 3, 0, {".", "..", ".hidden"}},
      {"one directory", "cd o", 4, 3, 0, {"only"}, true},
      {"a link to a directory", "ls ln", 5, 3, 0, {"lnk"}, true},
      {"one file", "ls b", 4, 3, 0, {"beta"}},
      {"in a directory", "ls sub/in", 9, 3, 4, {"index", "inner"}},
      {"an absolute path", "ls " + abs, 3 + abs.size(), 3, abs.size() - 2, {"alpha", "alpine"}},
      {"a first word with a slash", "./al", 4, 0, 2, {"alpha", "alpine"}},
      {"no such directory", "ls nosuch/", 10, 3, 7, {}},
      {"a directory no word names", "ls sp", 5, 3, 0, {}},
      {"a word no name begins", "echo \"al", 8, 5, 0, {}},
      {"up to the cursor only", "ls alpha", 5, 3, 0, {"alpha", "alpine"}},
      {"variables", "echo $", 6, 5, 0, {"$$d", "$HOME", "$a)b", "$home"}},
      {"variables in parentheses", "echo $(", 7, 5, 0, {"$($d)", "$((x)", "$(HOME)", "$(home)"}},
      {"a variable's beginning", "echo $(H", 8, 5, 0, {"$(HOME)"}},
      {"a variable as the first word", "$h", 2, 0, 0, {"$home"}},
      // After an operator of a list or a pipeline a word names a command,
      // after a redirection a file; the operators need no blank after them.
      {"after a pipe", "ls | l", 6, 5, 0, {"ls", "lsblk"}},
      {"right after a pipe", "ls|l", 4, 3, 0, {"ls", "lsblk"}},
      {"after a semicolon", "cd;e", 4, 3, 0, {"echo", "exit"}},
      {"after and", "ls && e", 7, 6, 0, {"echo", "exit"}},
      {"after or", "ls||e", 5, 4, 0, {"echo", "exit"}},
      {"after a background mark", "ls & e", 6, 5, 0, {"echo", "exit"}},
      {"after a redirection", "ls > al", 7, 5, 0, {"alpha", "alpine"}},
      {"right after a redirection", "ls >al", 6, 4, 0, {"alpha", "alpine"}},
      {"after an input redirection", "ls <b", 5, 4, 0, {"beta"}},
      {"after an append", "ls 2>>b", 7, 6, 0, {"beta"}},
      {"a redirection before the command", "> al", 4, 2, 0, {"alpha", "alpine"}},
      {"after a copy", "ls >&b", 6, 5, 0, {"beta"}},
      {"after a redirection's file", "ls > f e", 8, 7, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Completion got = mavok::complete(c.line, c.cursor, &names);
    EXPECT_EQ(got.start, c.start);
    EXPECT_EQ(got.kept, c.kept);
    EXPECT_EQ(got.names, c.found);
    EXPECT_EQ(got.directory, c.directory);
  }
  // Without a source only files are found.
  EXPECT_EQ(mavok::complete("ec", 2, nullptr).names, Names{});
  EXPECT_EQ(mavok::complete("ls b", 4, nullptr).names, Names{"beta"});
}

// After "~/" or "~name/" the names are those of the home directory; the
// word keeps its "~".
TEST_F(Completing, AfterAHomeReadsTheHomeDirectory) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::setenv("HOME", (tmp.path() + "/sub").c_str(), 1);
  const Completion got = mavok::complete("ls ~/in", 7, nullptr);
  EXPECT_EQ(got.names, (Names{"index", "inner"}));
  EXPECT_EQ(got.start, 3U);
  EXPECT_EQ(got.kept, 2U);
  EXPECT_EQ(mavok::complete("ls ~/../al", 10, nullptr).names, (Names{"alpha", "alpine"}));
  // A user that does not exist names no directory; "~" alone is a file's
  // beginning, as it is typed.
  EXPECT_EQ(mavok::complete("ls ~nosuchuser/", 15, nullptr).names, Names{});
  EXPECT_EQ(mavok::complete("ls ~", 4, nullptr).names, Names{});
  if (home) ::setenv("HOME", saved.c_str(), 1);
  else ::unsetenv("HOME");
}

// A column is the longest name plus two blanks. Six names with a longest of 4 give columns of 6,
// so width 18 holds three columns of two rows and width 12 two columns of three. The last name in
// a row gets no padding.
TEST(Columns, FillTopToBottomAcrossTheWidth) {
  const Names six = {"a", "bb", "ccc", "dddd", "e", "f"};  // columns of 6
  struct Case {
    Names names;
    int width;
    std::string shown;
  };
  const Case cases[] = {
      {six, 80, "a     bb    ccc   dddd  e     f\n"},
      {six, 18, "a     ccc   e\nbb    dddd  f\n"},
      {six, 12, "a     dddd\nbb    e\nccc   f\n"},
      {six, 5, "a\nbb\nccc\ndddd\ne\nf\n"},  // narrower than one column
      {{"x"}, 40, "x\n"},
      {Names(7, std::string(17, 'n')), 40,
       [] {
         // Columns of 19 fit twice into 40, so seven names need four rows and the last row has one
         // name.
         const std::string n(17, 'n'), gap(2, ' ');
         return n + gap + n + "\n" + n + gap + n + "\n" + n + gap + n + "\n" + n + "\n";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(mavok::columns(c.names, c.width), c.shown) << c.width;
}

// Tab in the editor: what the line becomes and what is painted.
class TabKey : public Completing {
 protected:
  void begin(int width = 80) {
    ed = LineEditor();
    ed.completeFrom(&names);
    ed.begin(width);
    ed.out.clear();
  }
  // Typed by hand: each key a read of its own, painted before the next.
  Step keys(std::string_view bytes) {
    Step last = Step::kMore;
    for (char b : bytes) {
      last = ed.key(static_cast<unsigned char>(b));
      ed.endOfRead();
    }
    return last;
  }
  LineEditor ed;
};

TEST_F(TabKey, GrowsTheWordOrRings) {
  using mavok::test::paint;
  const std::string left4 = [] {
    std::string s;
    for (int i = 0; i < 5; ++i) s += mavok::test::keys::kLeft;
    return s;
  }();
  struct Case {
    const char* name;
    std::string typed;    // the last byte is the Tab
    std::string painted;  // what the Tab painted
    std::string line;
  };
  const Case cases[] = {
      {"one file: a blank after it", "ls be\t", paint("ls beta ", 8), "ls beta "},
      {"one directory: a slash", "cd o\t", paint("cd only/", 8), "cd only/"},
      {"a command", "ech\t", paint("echo ", 5), "echo "},
      {"the common beginning", "ls a\t", paint("ls alp", 6), "ls alp"},
      {"nothing to add: the bell", "ls alp\t", "\a", "ls alp"},
      {"no name at all", "ls zz\t", "\a", "ls zz"},
      {"no name, twice", "ls zz\t\t", "\a", "ls zz"},
      {"in the middle of the line", "ls be rest" + left4 + "\t", paint("ls beta  rest", 8),
       "ls beta  rest"},
      {"a variable", "echo $(H\t", paint("echo $(HOME) ", 13), "echo $(HOME) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    keys(std::string_view(c.typed).substr(0, c.typed.size() - 1));
    ed.out.clear();
    EXPECT_EQ(keys("\t"), Step::kMore);
    EXPECT_EQ(ed.out, c.painted);
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_FALSE(ed.lostInput());
  }
}

TEST_F(TabKey, ASecondTabListsBelowTheLineAndPaintsItAgain) {
  begin(40);
  keys("ls al");
  EXPECT_EQ(keys("\t"), Step::kMore);
  ed.out.clear();
  EXPECT_EQ(keys("\t"), Step::kMore);
  EXPECT_EQ(ed.out, "\nalpha   alpine\n$$ " + mavok::test::paint("ls alp", 6));
  // Another key in between makes the next Tab a first one again.
  ed.out.clear();
  // Left and Right bring the cursor back to where it was, so only the run of Tabs is broken and
  // the bell replaces the list.
  keys(std::string(mavok::test::keys::kLeft) + std::string(mavok::test::keys::kRight) + "\t");
  EXPECT_TRUE(ed.out.ends_with("\a"));
  // At 80 columns the same list.
  begin(80);
  keys("ls ");
  keys("\t");
  ed.out.clear();
  keys("\t");
  EXPECT_TRUE(ed.out.starts_with("\nalpha   alpine  beta    lnk     only    sub\n$$ "));
  // Unknown width: 80.
  begin(0);
  keys("ls \t");
  ed.out.clear();
  keys("\t");
  EXPECT_TRUE(ed.out.starts_with("\nalpha   alpine  beta    lnk     only    sub\n$$ "));
  // A new size while the line is edited: the next list is laid out for it.
  ed.resize(20);
  ed.out.clear();
  keys("\t");
  EXPECT_TRUE(ed.out.starts_with("\nalpha   lnk\nalpine  only\nbeta    sub\n$$ "));
}

// Keys in one read around a list: the line as it stood goes above the list,
// and the keys after it are painted once under it.
TEST_F(TabKey, AListInTheMiddleOfAReadComesBelowTheLineAsTheKeysBeforeLeftIt) {
  begin(40);
  for (char k : std::string("ls al\t\tx")) ed.key(static_cast<unsigned char>(k));
  ed.endOfRead();
  EXPECT_EQ(ed.out, mavok::test::paint("ls alp", 6) + "\nalpha   alpine\n$$ " +
                        mavok::test::paint("ls alpx", 7));
}

TEST_F(TabKey, MoreNamesThanAListShowsAreCounted) {
  // The names share just "f", so the first Tab grows the word to "many/f" and the next one lists.
  for (std::size_t n = 0; n < mavok::kListMax; ++n) tmp.write("many/f" + std::to_string(n), "");
  begin();
  keys("ls many/");
  EXPECT_EQ(keys("\t"), Step::kMore);
  EXPECT_EQ(ed.line(), "ls many/f");
  EXPECT_EQ(keys("\t"), Step::kMore);  // exactly as many as a list shows
  EXPECT_EQ(ed.namesFound(), mavok::kListMax);
  EXPECT_TRUE(ed.out.ends_with("\x1b[C")) << "the line is painted again under the list";
  tmp.write("many/f" + std::to_string(mavok::kListMax), "");
  ed.out.clear();
  // The file added since the last Tab is counted, so the directory is read again for this one.
  EXPECT_EQ(keys("\t"), Step::kTooMany);
  EXPECT_EQ(ed.namesFound(), mavok::kListMax + 1);
  EXPECT_EQ(ed.out, "") << "the caller says it, below the line";
  EXPECT_EQ(ed.line(), "ls many/f");
}

TEST_F(TabKey, WhatTheLineHasNoRoomForIsLost) {
  struct Case {
    int before;  // characters of "x", then a blank and the word
    std::string word;
    std::string after;
    bool lost;
  };
  const int full = mavok::kMaxLine;
  const Case cases[] = {
      {full - 8, "ls be", "ls beta", true},    // the blank does not fit
      {full - 9, "ls be", "ls beta ", false},  // exactly fits
      {full - 7, "ls be", "ls bet", true},     // a part of the name fits
      {full - 7, "ls alp", "ls alp", false},   // a full line, nothing to add: a bell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    begin();
    keys(std::string(static_cast<std::size_t>(c.before), 'x') + " " + c.word);
    ASSERT_FALSE(ed.lostInput());
    ed.out.clear();
    keys("\t");
    EXPECT_TRUE(ed.line().ends_with(" " + c.after));
    EXPECT_EQ(ed.lostInput(), c.lost);
    EXPECT_LE(ed.length(), full);
    EXPECT_EQ(ed.out.ends_with("\a"), c.lost || c.word == "ls alp");
    EXPECT_EQ(keys("\n"), c.lost ? Step::kLost : Step::kEnter);
  }
}

// Names with letters of the terminal's encoding are offered, and grow the
// word by whole characters: "файл" and "фасад" share "фа", and the first
// byte of their third letters too, which is no character.
TEST_F(TabKey, OffersNamesWithLettersAndGrowsByWholeCharacters) {
  using mavok::test::paint;
  using mavok::test::Swapped;
  namespace msg = mavok::msg;
  const std::string file = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt";        // файл.txt
  const std::string facade = "\xd1\x84\xd0\xb0\xd1\x81\xd0\xb0\xd0\xb4";  // фасад
  tmp.write("ru/" + file, "");
  tmp.write("ru/" + facade, "");
  tmp.write("ru/\xc6\xc1\xca\xcc", "");  // "файл" in KOI8-R
  Swapped<msg::Charset> cs(msg::charset, msg::Charset::kUtf8);
  begin();
  keys("ls ru/\xd1\x84");
  keys("\t");
  EXPECT_EQ(ed.line(), "ls ru/\xd1\x84\xd0\xb0");
  keys("\t");
  EXPECT_EQ(ed.out.substr(ed.out.find('\n')),
            "\n" + file + "  " + facade + "\n$$ " + paint("ls ru/\xd1\x84\xd0\xb0", 8));
  keys("\xd0\xb9\t");
  EXPECT_EQ(ed.line(), "ls ru/" + file + " ");
  EXPECT_FALSE(ed.lostInput());
  // Under KOI8-R the KOI8-R name is the one that is typed as itself.
  msg::charset = msg::Charset::kKoi8r;
  EXPECT_EQ(mavok::complete("ls ru/", 6, nullptr).names, Names{"\xc6\xc1\xca\xcc"});
  msg::charset = msg::Charset::kUtf8;
  EXPECT_EQ(mavok::complete("ls ru/", 6, nullptr).names, (Names{file, facade}));
}

TEST(Columns, CountACharacterAColumn) {
  using mavok::test::Swapped;
  namespace msg = mavok::msg;
  Swapped<msg::Charset> cs(msg::charset, msg::Charset::kUtf8);
  // "яя" is two columns wide in four bytes: the list pads it as "ab".
  EXPECT_EQ(mavok::columns({"\xd1\x8f\xd1\x8f", "abc", "d"}, 10), "\xd1\x8f\xd1\x8f   d\nabc\n");
  EXPECT_EQ(mavok::columns({"ab", "abc", "d"}, 10), "ab   d\nabc\n");
}

}  // namespace
