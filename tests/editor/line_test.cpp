#include "editor/line.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "editor/history.hpp"
#include "editor/worktty.hpp"
#include "paint.hpp"
#include "support/keys.hpp"
#include "support/screen.hpp"

namespace {

using mavok::History;
using mavok::LineEditor;
using mavok::Step;
using mavok::test::paint;
using mavok::test::Screen;
using namespace mavok::test::keys;

// The cursor steps of a repaint's end.
std::string steps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x1b[C";
  return s;
}

// A line whose every character tells its own index (mod 10), so that the
// columns of a scrolled window show which part of the line they hold.
std::string digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

class Editing : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  // A fresh line on a fresh screen, the prompt written.
  void restart() {
    ed = LineEditor(&past);
    screen = Screen();
    ed.begin();
    ASSERT_EQ(ed.out, "$$ ");
    screen.feed(ed.out);
    ed.out.clear();
  }

  // Feeds key bytes, all but the last expected to ask for more; returns
  // what they painted, which the screen also receives.
  std::string keys(std::string_view bytes) {
    ed.out.clear();
    for (char c : bytes) EXPECT_EQ(ed.key(static_cast<unsigned char>(c)), Step::kMore);
    screen.feed(ed.out);
    return std::exchange(ed.out, {});
  }
  std::string keys(std::initializer_list<std::string_view> parts) {
    std::string all;
    for (auto p : parts) all += p;
    return keys(all);
  }

  // Column 1 holds the left mark, columns 3 to 78 the window, 79 the right mark.
  char leftMark() const { return screen.line()[1]; }
  std::string window() const { return screen.line().substr(3, 76); }
  char rightMark() const { return screen.line()[79]; }

  History past;
  LineEditor ed{&past};
  Screen screen;
};

TEST_F(Editing, KeysRepaintTheWholeLineByteForByte) {
  struct Case {
    const char* name;
    std::string before;  // keys typed first, their painting not checked
    std::string typed;
    std::string painted;
    std::string line;
    int cursor;
  };
  const Case cases[] = {
      {"first character", "", "a", paint("a", 1), "a", 1},
      {"a fifth character, the whole repaint spelled out", "abcd", "e",
       "\r\x1b[C$\x1b[C\x1b[Kabcde\x1b[C \r" + steps(8), "abcde", 5},
      {"Left", "ab", std::string(kLeft), paint("ab", 1), "ab", 1},
      {"Left at the start repaints only", "", std::string(kLeft), paint("", 0), "", 0},
      {"Right at the end repaints only", "ab", std::string(kRight), paint("ab", 2), "ab", 2},
      {"Right", "ab" + std::string(kHome), std::string(kRight), paint("ab", 1), "ab", 1},
      {"Home", "abc", std::string(kHome), paint("abc", 0), "abc", 0},
      {"End", "abc" + std::string(kHome), std::string(kEnd), paint("abc", 3), "abc", 3},
      {"insert in the middle", "ac" + std::string(kLeft), "b", paint("abc", 2), "abc", 2},
      {"Delete in the middle", "abc" + std::string(kLeft) + std::string(kLeft),
       std::string(kDelete), paint("ac", 1), "ac", 1},
      {"Delete at the end writes nothing", "abc", std::string(kDelete), "", "abc", 3},
      {"Backspace", "abc" + std::string(kLeft), std::string(kBackspace), paint("ac", 1), "ac", 1},
      {"Backspace at the start writes nothing", "abc" + std::string(kHome), std::string(kBackspace),
       "", "abc", 0},
      {"ESC swallows the byte after it", "ab", "\x1bx", "", "ab", 2},
      {"ESC swallows a second ESC, and [C is text", "ab", "\x1b\x1b[C",
       paint("ab[", 3) + paint("ab[C", 4), "ab[C", 4},
      {"ESC [ 1 x drops all four bytes", "ab", "\x1b[1x", "", "ab", 2},
      {"ESC [ 3 followed by no ~ drops four bytes", "ab", "\x1b[3A", "", "ab", 2},
      {"unknown selector drops three bytes", "ab", "\x1b[Zq", paint("abq", 3), "abq", 3},
      {"ESC [ 2 ~ inserts the ~", "ab", "\x1b[2~", paint("ab~", 3), "ab~", 3},
      {"ESC [ 6 ~ inserts the ~", "", "\x1b[6~", paint("~", 1), "~", 1},
      {"ESC [ 1 ; 5 C inserts 5 and C", "ab", "\x1b[1;5C", paint("ab5", 3) + paint("ab5C", 4),
       "ab5C", 4},
      {"Up with an empty history writes nothing", "ab", std::string(kUp), "", "ab", 2},
      {"Down with an empty history writes nothing", "ab", std::string(kDown), "", "ab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    keys(c.before);
    EXPECT_EQ(keys(c.typed), c.painted);
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_EQ(ed.cursorAt(), c.cursor);
    EXPECT_EQ(ed.c_str()[ed.length()], '\0');
  }
}

TEST_F(Editing, EnterAndCtrlDEndTheLineUnlessAnEscapeSequenceSwallowsThem) {
  keys("ls");
  EXPECT_EQ(ed.key('\n'), Step::kEnter);
  EXPECT_EQ(ed.key(4), Step::kQuit);
  // The byte after ESC, and the fourth of ESC [ 1, are read as part of it.
  for (std::string_view seq : {"\x1b\n", "\x1b\x04", "\x1b[1\n", "\x1b[3\x04"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(seq)));
    EXPECT_EQ(keys(seq), "");
  }
  EXPECT_EQ(ed.line(), "ls");
  EXPECT_TRUE(ed.out.empty());
}

TEST_F(Editing, IgnoresBytesThatAreNotPrintableWithoutARepaint) {
  keys("a");
  for (int b : {0, 1, 8, 9, 13, 31, 0x80, 0xA3, 0xC1, 0xFE, 0xFF}) {
    SCOPED_TRACE(b);
    ed.key(static_cast<unsigned char>(b));
    EXPECT_EQ(ed.out, "");
  }
  EXPECT_EQ(ed.line(), "a");
  EXPECT_EQ(keys(" ~"), paint("a ", 2) + paint("a ~", 3));
}

TEST_F(Editing, AFullLineIgnoresPrintableKeysAndBackspaceStillWorks) {
  keys(digits(mavok::kMaxLine));
  ASSERT_EQ(ed.length(), mavok::kMaxLine);
  EXPECT_EQ(keys("xyz"), "");
  keys(kHome);
  EXPECT_EQ(keys("x"), "");
  EXPECT_EQ(ed.line(), digits(mavok::kMaxLine));
  keys(kEnd);
  EXPECT_NE(keys(kBackspace), "");
  EXPECT_EQ(ed.line(), digits(mavok::kMaxLine - 1));
  // The window was scrolled, so the cursor stepped back with it.
  keys("x");
  EXPECT_EQ(ed.length(), mavok::kMaxLine);
  EXPECT_EQ(ed.line(), digits(mavok::kMaxLine - 2) + "x" + digits(mavok::kMaxLine - 1).back());
}

TEST_F(Editing, AWindowOf76ColumnsScrollsSideways) {
  keys(digits(76));
  EXPECT_EQ(ed.scrolledBy(), 0);
  EXPECT_EQ(leftMark(), '$');
  EXPECT_EQ(window(), digits(76));
  EXPECT_EQ(rightMark(), ' ');
  EXPECT_EQ(screen.col(), 79);

  keys("6");  // the 77th
  EXPECT_EQ(ed.scrolledBy(), 1);
  EXPECT_EQ(leftMark(), '<');
  EXPECT_EQ(window(), digits(77).substr(1));
  EXPECT_EQ(rightMark(), ' ');
  EXPECT_EQ(screen.col(), 79);

  keys(kHome);
  EXPECT_EQ(ed.scrolledBy(), 0);
  EXPECT_EQ(leftMark(), '$');
  EXPECT_EQ(window(), digits(76));
  EXPECT_EQ(rightMark(), '>');
  EXPECT_EQ(screen.col(), 3);

  keys(kEnd);
  EXPECT_EQ(ed.scrolledBy(), 1);
  EXPECT_EQ(leftMark(), '<');
  EXPECT_EQ(screen.col(), 79);
  EXPECT_TRUE(screen.unknown().empty());
}

TEST_F(Editing, TheWindowFollowsTheCursorBothWays) {
  keys(digits(100));
  EXPECT_EQ(ed.scrolledBy(), 24);
  keys(kHome);
  for (int i = 0; i < 80; ++i) keys(kRight);
  // The cursor pushes the window right only once it passes the last column.
  EXPECT_EQ(ed.cursorAt(), 80);
  EXPECT_EQ(ed.scrolledBy(), 4);
  EXPECT_EQ(screen.col(), 79);
  EXPECT_EQ(leftMark(), '<');
  EXPECT_EQ(rightMark(), '>');
  EXPECT_EQ(window(), digits(100).substr(4, 76));
  for (int i = 0; i < 10; ++i) keys(kLeft);
  EXPECT_EQ(ed.scrolledBy(), 4);
  EXPECT_EQ(screen.col(), 3 + 70 - 4);
  for (int i = 0; i < 70; ++i) keys(kLeft);
  EXPECT_EQ(ed.scrolledBy(), 0);
  EXPECT_EQ(screen.col(), 3);
  EXPECT_EQ(leftMark(), '$');
  EXPECT_TRUE(screen.unknown().empty());
}

TEST_F(Editing, DeletingInAScrolledWindowStepsWindowAndCursorBack) {
  keys(digits(77));
  ASSERT_EQ(screen.col(), 79);
  keys(kBackspace);
  EXPECT_EQ(ed.length(), 76);
  EXPECT_EQ(ed.scrolledBy(), 0);
  EXPECT_EQ(leftMark(), '$');
  EXPECT_EQ(window(), digits(76));
  EXPECT_EQ(rightMark(), ' ');
  // The cursor keeps its column and so stands on the last character now;
  // the next key goes in before it.
  EXPECT_EQ(ed.cursorAt(), 75);
  EXPECT_EQ(screen.col(), 78);
  keys("x");
  EXPECT_EQ(ed.line(), digits(75) + "x" + digits(76).substr(75));

  // In the middle of a longer line the text slides right under the cursor.
  restart();
  keys(digits(100));
  for (int i = 0; i < 10; ++i) keys(kLeft);
  ASSERT_EQ(ed.scrolledBy(), 24);
  const int column = screen.col();
  keys(kDelete);
  std::string left = digits(100).erase(90, 1);
  EXPECT_EQ(ed.line(), left);
  EXPECT_EQ(ed.scrolledBy(), 23);
  EXPECT_EQ(ed.cursorAt(), 89);
  EXPECT_EQ(screen.col(), column);
  EXPECT_EQ(window(), left.substr(23, 76));
  EXPECT_EQ(rightMark(), ' ');
  keys(kDelete);
  EXPECT_EQ(ed.line(), digits(100).erase(89, 2));
  EXPECT_EQ(ed.scrolledBy(), 22);

  // While the text beyond the window is longer than a window, it stays put.
  restart();
  keys(digits(100));
  keys(kHome);
  for (int i = 0; i < 80; ++i) keys(kRight);
  ASSERT_EQ(ed.scrolledBy(), 4);
  keys(kBackspace);
  EXPECT_EQ(ed.scrolledBy(), 4);
  EXPECT_EQ(ed.cursorAt(), 79);
  EXPECT_EQ(rightMark(), '>');
  EXPECT_TRUE(screen.unknown().empty());
}

TEST_F(Editing, UpAndDownLoadHistoryEntriesWithTheCursorAtTheStart) {
  past.addhist("echo one");
  past.addhist("");
  past.addhist(digits(90));
  keys("typed");
  EXPECT_EQ(keys(kUp), paint('$', digits(76), '>', 3));
  EXPECT_EQ(ed.line(), digits(90));
  EXPECT_EQ(ed.cursorAt(), 0);
  keys(kEnd);
  ASSERT_NE(ed.scrolledBy(), 0);
  // A recalled empty line empties the editor's line; the window unscrolls.
  EXPECT_EQ(keys(kUp), paint("", 0));
  EXPECT_EQ(ed.line(), "");
  EXPECT_EQ(keys(kUp), paint("echo one", 0));
  EXPECT_EQ(keys(kUp), "");
  EXPECT_EQ(ed.line(), "echo one");

  // Editing the recalled line leaves the entry as it was.
  keys({kEnd, "!"});
  EXPECT_EQ(ed.line(), "echo one!");
  EXPECT_EQ(*past.hist[0], "echo one");
  keys(kDown);
  EXPECT_EQ(keys(kDown), paint('$', digits(76), '>', 3));
  // Past the newest entry the line stays what it was.
  EXPECT_EQ(keys(kDown), "");
  EXPECT_EQ(ed.line(), digits(90));
}

TEST_F(Editing, AnEntryThatCouldNotBeCopiedRecallsAsNothing) {
  past.addhist("kept");
  past.addhist("lost");
  past.hist[1].reset();  // as when memory ran out for the copy
  keys("ab");
  EXPECT_EQ(keys(kUp), "");
  EXPECT_EQ(ed.line(), "ab");
  EXPECT_EQ(keys(kUp), paint("kept", 0));
}

// Nothing is set aside before the first key; what a burst of keys grows is
// kept, so the bursts after it paint into storage the editor already has.
TEST(Painting, StorageGrownByABurstServesTheBurstsAfterIt) {
  LineEditor ed;
  ed.begin();
  EXPECT_LE(ed.out.capacity(), std::string().capacity());
  // Key by key, each painting taken as the shell takes it; then bursts of
  // the widest repaints (a full window scrolled, the cursor at its right)
  // as one read brings them.
  for (char c : digits(100)) {
    ed.key(static_cast<unsigned char>(c));
    ed.out.clear();
  }
  auto burst = [&] {
    for (int i = 0; i < 32; ++i) ed.key(i % 2 ? 'x' : kBackspace[0]);
  };
  burst();
  ed.out.clear();
  const char* storage = ed.out.data();
  burst();
  EXPECT_GT(ed.out.size(), 32u * 300u);
  EXPECT_EQ(ed.out.data(), storage);
}

TEST(WorkTty, ChangesOnlyTheFourLocalFlags) {
  for (tcflag_t lflag : {tcflag_t{0}, ~tcflag_t{0}, tcflag_t(ICANON | ECHO | ECHOE | IEXTEN)}) {
    SCOPED_TRACE(lflag);
    termios saved;
    std::memset(&saved, 0xA5, sizeof saved);
    saved.c_lflag = lflag;
    termios work = mavok::makeworktty(saved);
    EXPECT_EQ(work.c_lflag, (lflag & ~tcflag_t(ICANON | ECHO)) | ISIG | TOSTOP);
    work.c_lflag = saved.c_lflag;
    EXPECT_EQ(std::memcmp(&work, &saved, sizeof work), 0);
  }
}

}  // namespace
