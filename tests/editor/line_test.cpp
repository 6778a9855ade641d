#include "editor/line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/history.hpp"
#include "editor/terminal.hpp"
#include "paint.hpp"
#include "support/keys.hpp"
#include "support/screen.hpp"
#include "support/swapped.hpp"

namespace {

using mavok::History;
using mavok::LineEditor;
using mavok::Step;
using mavok::test::paint;
using mavok::test::Screen;
using mavok::test::Swapped;
using namespace mavok::test::keys;
namespace msg = mavok::msg;

// The cursor steps of a repaint's end.
std::string steps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x1b[C";
  return s;
}

// A key that comes alone in its read, as typed by hand: the editor paints
// it before it waits again.
Step alone(LineEditor& ed, unsigned char byte) {
  const Step step = ed.key(byte);
  ed.endOfRead();
  return step;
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
    ed.begin(80);
    ASSERT_EQ(ed.out, "$$ ");
    screen.feed(ed.out);
    ed.out.clear();
  }

  // Feeds key bytes, all but the last expected to ask for more; returns
  // what they painted, which the screen also receives.
  std::string keys(std::string_view bytes) {
    ed.out.clear();
    for (char c : bytes) EXPECT_EQ(alone(ed, static_cast<unsigned char>(c)), Step::kMore);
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

TEST_F(Editing, KeysComeAsTerminalsSendThemAndEveryOtherSequenceIsDroppedWhole) {
  struct Case {
    std::string sent;
    std::string painted;  // on "abc" with the cursor after the "a"
    std::string line;
    int cursor;
  };
  const std::string untouched;
  const std::vector<Case> cases = {
      // Home and End as xterm, VTE, konsole, the Linux console and rxvt send them.
      {"\x1b[H", paint("abc", 0), "abc", 0},
      {"\x1bOH", paint("abc", 0), "abc", 0},
      {"\x1b[1~", paint("abc", 0), "abc", 0},
      {"\x1b[7~", paint("abc", 0), "abc", 0},
      {"\x1b[F", paint("abc", 3), "abc", 3},
      {"\x1bOF", paint("abc", 3), "abc", 3},
      {"\x1b[4~", paint("abc", 3), "abc", 3},
      {"\x1b[8~", paint("abc", 3), "abc", 3},
      {"\x1b[C", paint("abc", 2), "abc", 2},
      {"\x1bOC", paint("abc", 2), "abc", 2},
      {"\x1b[D", paint("abc", 0), "abc", 0},
      {"\x1bOD", paint("abc", 0), "abc", 0},
      {"\x1b[3~", paint("ac", 1), "ac", 1},
      // A word at a time, with Ctrl or Alt.
      {"\x1b[1;5C", paint("abc", 3), "abc", 3},
      {"\x1b[1;3C", paint("abc", 3), "abc", 3},
      {"\x1b[1;5D", paint("abc", 0), "abc", 0},
      {"\x1b[1;3D", paint("abc", 0), "abc", 0},
      // Keys the editor has no use for, final byte and all.
      {"\x1b[2~", untouched, "abc", 1},     // Insert
      {"\x1b[5~", untouched, "abc", 1},     // Page Up
      {"\x1b[6~", untouched, "abc", 1},     // Page Down
      {"\x1b[1;2C", untouched, "abc", 1},   // Shift-Right
      {"\x1b[1;2D", untouched, "abc", 1},   // Shift-Left
      {"\x1b[3;5~", untouched, "abc", 1},   // Ctrl-Delete
      {"\x1b[1;2H", untouched, "abc", 1},   // Shift-Home
      {"\x1b[15~", untouched, "abc", 1},    // F5
      {"\x1b[Z", untouched, "abc", 1},      // Shift-Tab
      {"\x1b[200~", untouched, "abc", 1},   // the start of a bracketed paste
      {"\x1b[201~", untouched, "abc", 1},   // and its end
      {"\x1b[?1;2c", untouched, "abc", 1},  // a terminal's answer
      {"\x1b[ A", untouched, "abc", 1},     // an intermediate byte before A
      {"\x1b[1x", untouched, "abc", 1},
      {"\x1b[3A", untouched, "abc", 1},
      {"\x1b[01~", untouched, "abc", 1},  // not exactly "1"
      {"\x1b[11~", untouched, "abc", 1},
      {"\x1b[~", untouched, "abc", 1},
      {"\x1bOP", untouched, "abc", 1},  // F1
      {"\x1bO~", untouched, "abc", 1},
      {"\x1bx", untouched, "abc", 1},
      // Bounded: what comes past the stored bytes is read up to the final byte.
      {"\x1b[" + std::string(mavok::kKeySequenceMax, ';') + "C", untouched, "abc", 1},
      {"\x1b[" + std::string(mavok::kKeySequenceMax + 1, '1') + "~", untouched, "abc", 1},
      {"\x1b[" + std::string(5000, '9') + "~", untouched, "abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent.substr(0, 12)));
    restart();
    keys({"abc", kLeft, kLeft});
    EXPECT_EQ(keys(c.sent), c.painted);
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_EQ(ed.cursorAt(), c.cursor);
    // Nothing of the sequence is left over to be read as text.
    keys("x");
    std::string typed = c.line;
    EXPECT_EQ(ed.line(), typed.insert(static_cast<std::size_t>(c.cursor), "x"));
    EXPECT_FALSE(ed.lostInput());
  }
}

TEST_F(Editing, AByteNoTerminalPutsInASequenceEndsItAndIsAKeyOfItsOwn) {
  struct Case {
    std::string sent;  // typed on "abc", the cursor at the end
    Step last;         // what the last byte asks for
    std::string painted;
    std::string line;
  };
  const Case cases[] = {
      {"\x1b\n", Step::kEnter, "", "abc"},
      {"\x1b[\n", Step::kEnter, "", "abc"},
      {"\x1b[1;5\n", Step::kEnter, "", "abc"},
      {"\x1bO\n", Step::kEnter, "", "abc"},
      {"\x1b\x04", Step::kQuit, "", "abc"},
      {"\x1b[3\x04", Step::kQuit, "", "abc"},
      {"\x1b[\x7f", Step::kMore, paint("ab", 2), "ab"},        // Backspace
      {"\x1b[1\x1b[D", Step::kMore, paint("abc", 2), "abc"},   // a new sequence
      {"\x1b\x1b[D", Step::kMore, paint("abc", 2), "abc"},     // right after ESC
      {"\x1bO\x1bOH", Step::kMore, paint("abc", 0), "abc"},    // after ESC O
      {"\x1b[1\x07~", Step::kMore, paint("abc~", 4), "abc~"},  // the "~" is text then
      {"\x1b[\xbf", Step::kMore, "\a", "abc"},                 // typed text, lost
      {"\x1b\t", Step::kMore, "\a", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent));
    restart();
    keys("abc");
    std::string_view sent = c.sent;
    keys(sent.substr(0, sent.size() - 1));
    EXPECT_EQ(alone(ed, static_cast<unsigned char>(sent.back())), c.last);
    EXPECT_EQ(ed.out, c.painted);
    EXPECT_EQ(ed.line(), c.line);
  }
}

TEST_F(Editing, TextTheLineCannotTakeRingsOnceAndMakesEnterWarnFirst) {
  struct Case {
    const char* name;
    std::string typed;
    bool lost;
    std::string line;
  };
  // Under UTF-8, where none of these bytes is a letter.
  Swapped<msg::Charset> utf8(msg::charset, msg::Charset::kUtf8);
  const Case cases[] = {
      {"a KOI8-R name", "ls /tmp/\xc6\xc1\xca\xcc", true, "ls /tmp/"},
      {"a UTF-8 letter cut short by a key", "ls /tmp/\xd1/", true, "ls /tmp//"},
      {"a wide and a combining character", "x\xe4\xb8\xad\xcc\x81", true, "x"},
      {"every byte from 0x80 that begins no letter", "x\x80\xa3\xbf\xc0\xc1\xf5\xfe\xff", true,
       "x"},
      {"control bytes are keys", std::string("a\x07\x1e\r\x1f\x7f\x7f", 7) + '\0' + "a", false,
       "a"},
      {"a dropped sequence is a key", "a\x1b[2~\x1b[1;5C\x1bOP\x1bx", false, "a"},
      {"a line typed past its end", digits(mavok::kMaxLine + 13), true, digits(mavok::kMaxLine)},
      {"a full line and keys that are no text", digits(mavok::kMaxLine) + "\x01\x1b[C\x1b[2~",
       false, digits(mavok::kMaxLine)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    std::string painted = keys(c.typed);
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_EQ(ed.lostInput(), c.lost);
    // One bell at the first loss, nothing else for what was lost: the
    // repaints are those of what went in.
    EXPECT_EQ(std::count(painted.begin(), painted.end(), '\a'), c.lost ? 1 : 0);
    auto unrung = [](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), '\a'), s.end());
      return s;
    };
    LineEditor same(&past);
    same.begin(80);
    for (unsigned char b : c.typed)
      if (b < 0x80) alone(same, b);
    EXPECT_TRUE(unrung(painted) == unrung(same.out.substr(3)));
    EXPECT_EQ(alone(ed, '\n'), c.lost ? Step::kLost : Step::kEnter);
  }
}

TEST_F(Editing, AfterTheWarningTheLineIsDrawnAgainAndTheNextEnterFinishesIt) {
  keys({"ls /tmp/\x80\xbf\xa4\x9f", kLeft, kLeft, "\xbf"});
  ASSERT_TRUE(ed.lostInput());
  EXPECT_EQ(alone(ed, '\n'), Step::kLost);
  EXPECT_FALSE(ed.lostInput());
  EXPECT_EQ(ed.out, "");
  // The caller wrote the newline and the warning: the prompt and the line
  // follow on the new row, the cursor where it was.
  ed.anew();
  ed.endOfRead();
  EXPECT_EQ(std::exchange(ed.out, {}), "$$ " + paint("ls /tmp/", 6));
  EXPECT_EQ(ed.line(), "ls /tmp/");
  EXPECT_EQ(alone(ed, '\n'), Step::kEnter);

  // More lost after the warning: one more bell, one more warning.
  restart();
  keys("a\xbf");
  EXPECT_EQ(alone(ed, '\n'), Step::kLost);
  ed.anew();
  ed.endOfRead();
  ed.out.clear();
  EXPECT_EQ(keys("\xbf\xbf"), "\a");
  EXPECT_EQ(alone(ed, '\n'), Step::kLost);
  ed.anew();
  ed.endOfRead();
  EXPECT_EQ(alone(ed, '\n'), Step::kEnter);

  // The mark is the line's: Backspace and a recalled line keep it, a new
  // line clears it.
  restart();
  past.addhist("echo one");
  keys({"\xbf", kBackspace, kUp});
  EXPECT_EQ(ed.line(), "echo one");
  EXPECT_EQ(alone(ed, '\n'), Step::kLost);
  restart();
  keys("\xbf");
  restart();
  EXPECT_EQ(alone(ed, '\n'), Step::kEnter);
  // Ctrl-D is not held back.
  keys("\xbf");
  EXPECT_EQ(alone(ed, 4), Step::kQuit);
}

TEST_F(Editing, TheWarningKeepsAScrolledWindowAsItWas) {
  keys(digits(100));
  for (int i = 0; i < 30; ++i) keys(kLeft);
  keys("\xbf");
  const int scrolled = ed.scrolledBy();
  ASSERT_NE(scrolled, 0);
  const std::string row = screen.line();
  const int column = screen.col();
  ASSERT_EQ(alone(ed, '\n'), Step::kLost);
  screen.feed("\n");
  ed.anew();
  ed.endOfRead();
  screen.feed(std::exchange(ed.out, {}));
  EXPECT_EQ(ed.scrolledBy(), scrolled);
  EXPECT_EQ(ed.cursorAt(), 70);
  EXPECT_EQ(screen.line(), row);
  EXPECT_EQ(screen.col(), column);
  EXPECT_EQ(screen.unknown(), "\a");
}

// The repaint of `line` with the cursor at `cursor` and the window of
// `window` columns scrolled by `scroll`.
std::string repaint(const std::string& line, int cursor, int scroll, int window = 76) {
  const auto len = static_cast<int>(line.size());
  return paint(scroll != 0 ? '<' : '$',
               line.substr(static_cast<std::size_t>(scroll), static_cast<std::size_t>(window)),
               scroll + window < len ? '>' : ' ', 3 + cursor - scroll);
}

TEST_F(Editing, TheEditingKeysAtTheStartTheMiddleAndTheEndAndOnAScrolledWindow) {
  // Three words, one blank before the second and two before the third.
  const std::string words = "ab cd  ef";
  // Twenty words of four letters, each with a blank after it: longer than
  // the window, which the cursor at the end scrolls by 24.
  std::string longer;
  for (int i = 0; i < 20; ++i) longer += "abcd ";
  struct Case {
    const char* name;
    std::string text;
    // Where the cursor stands: so many steps right from the start, or when
    // negative, -1 the end and so many steps left from there.
    int at;
    std::string key;
    std::string line;  // after the key
    int cursor;
    int scroll;
    bool paints;  // false: nothing changes and nothing is written
  };
  const std::string ctrlA = "\x01", ctrlE = "\x05", ctrlB = "\x02", ctrlF = "\x06", ctrlK = "\x0b",
                    ctrlU = "\x15", ctrlW = "\x17", ctrlH = "\x08";
  const std::string altB = "\033b", altF = "\033f", altD = "\033d", altBackspace = "\x1b\x7f";
  const Case cases[] = {
      {"Ctrl-A at the start", words, 0, ctrlA, words, 0, 0, false},
      {"Ctrl-A in the middle", words, 4, ctrlA, words, 0, 0, true},
      {"Ctrl-A at the end", words, -1, ctrlA, words, 0, 0, true},
      {"Ctrl-E at the start", words, 0, ctrlE, words, 9, 0, true},
      {"Ctrl-E in the middle", words, 4, ctrlE, words, 9, 0, true},
      {"Ctrl-E at the end", words, -1, ctrlE, words, 9, 0, false},
      {"Ctrl-B at the start", words, 0, ctrlB, words, 0, 0, false},
      {"Ctrl-B in the middle", words, 4, ctrlB, words, 3, 0, true},
      {"Ctrl-B at the end", words, -1, ctrlB, words, 8, 0, true},
      {"Ctrl-F at the start", words, 0, ctrlF, words, 1, 0, true},
      {"Ctrl-F in the middle", words, 4, ctrlF, words, 5, 0, true},
      {"Ctrl-F at the end", words, -1, ctrlF, words, 9, 0, false},
      {"Alt-B at the start", words, 0, altB, words, 0, 0, false},
      {"Alt-B in a word", words, 4, altB, words, 3, 0, true},
      {"Alt-B after blanks", words, 7, altB, words, 3, 0, true},
      {"Alt-B at the end", words, -1, altB, words, 7, 0, true},
      {"Ctrl-Left in a word", words, 4, "\x1b[1;5D", words, 3, 0, true},
      {"Alt-Left in a word", words, 4, "\x1b[1;3D", words, 3, 0, true},
      {"Alt-F at the start", words, 0, altF, words, 2, 0, true},
      {"Alt-F in a word", words, 4, altF, words, 5, 0, true},
      {"Alt-F before blanks", words, 5, altF, words, 9, 0, true},
      {"Alt-F at the end", words, -1, altF, words, 9, 0, false},
      {"Ctrl-Right in a word", words, 4, "\x1b[1;5C", words, 5, 0, true},
      {"Alt-Right in a word", words, 4, "\x1b[1;3C", words, 5, 0, true},
      {"Ctrl-K at the start", words, 0, ctrlK, "", 0, 0, true},
      {"Ctrl-K in the middle", words, 4, ctrlK, "ab c", 4, 0, true},
      {"Ctrl-K at the end", words, -1, ctrlK, words, 9, 0, false},
      {"Ctrl-U at the start", words, 0, ctrlU, words, 0, 0, false},
      {"Ctrl-U in the middle", words, 4, ctrlU, "d  ef", 0, 0, true},
      {"Ctrl-U at the end", words, -1, ctrlU, "", 0, 0, true},
      {"Ctrl-W at the start", words, 0, ctrlW, words, 0, 0, false},
      {"Ctrl-W in a word", words, 4, ctrlW, "ab d  ef", 3, 0, true},
      {"Ctrl-W after blanks", words, 7, ctrlW, "ab ef", 3, 0, true},
      {"Ctrl-W at the end", words, -1, ctrlW, "ab cd  ", 7, 0, true},
      {"Alt-D at the start", words, 0, altD, " cd  ef", 0, 0, true},
      {"Alt-D in a word", words, 4, altD, "ab c  ef", 4, 0, true},
      {"Alt-D before blanks", words, 5, altD, "ab cd", 5, 0, true},
      {"Alt-D at the end", words, -1, altD, words, 9, 0, false},
      {"Alt-Backspace at the start", words, 0, altBackspace, words, 0, 0, false},
      {"Alt-Backspace in a word", words, 4, altBackspace, "ab d  ef", 3, 0, true},
      {"Alt-Backspace after blanks", words, 7, altBackspace, "ab ef", 3, 0, true},
      {"Alt-Backspace at the end", words, -1, altBackspace, "ab cd  ", 7, 0, true},
      {"Ctrl-H at the start", words, 0, ctrlH, words, 0, 0, false},
      {"Ctrl-H in the middle", words, 4, ctrlH, "ab d  ef", 3, 0, true},
      {"Ctrl-H at the end", words, -1, ctrlH, "ab cd  e", 8, 0, true},
      // On a window scrolled by 24, the cursor at the end.
      {"Ctrl-A scrolled", longer, -1, ctrlA, longer, 0, 0, true},
      {"Ctrl-B scrolled", longer, -1, ctrlB, longer, 99, 24, true},
      {"Alt-B scrolled", longer, -1, altB, longer, 95, 24, true},
      {"Ctrl-Left past the window's left edge", longer, -77, "\x1b[1;5D", longer, 20, 20, true},
      {"Alt-F scrolled", longer, -71, altF, longer, 34, 24, true},
      // A window scrolled past text that is gone fills up from the left.
      {"Ctrl-W scrolled", longer, -1, ctrlW, longer.substr(0, 95), 95, 19, true},
      {"Ctrl-K scrolled", longer, -11, ctrlK, longer.substr(0, 90), 90, 14, true},
      {"Ctrl-U scrolled", longer, -1, ctrlU, "", 0, 0, true},
      {"Alt-D scrolled", longer, -21, altD, longer.substr(0, 80) + longer.substr(84), 80, 20, true},
      {"Ctrl-H scrolled", longer, -1, ctrlH, longer.substr(0, 99), 98, 23, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    keys(c.text);
    if (c.at >= 0) {
      keys(kHome);
      for (int i = 0; i < c.at; ++i) keys(kRight);
    } else {
      for (int i = -1; i > c.at; --i) keys(kLeft);
    }
    const std::string painted = keys(c.key);
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_EQ(ed.cursorAt(), c.cursor);
    EXPECT_EQ(ed.scrolledBy(), c.scroll);
    EXPECT_EQ(painted, c.paints ? repaint(c.line, c.cursor, c.scroll) : "");
    EXPECT_FALSE(ed.lostInput());
  }
}

TEST_F(Editing, CtrlYInsertsWhatTheLastCutTookAsIfTyped) {
  struct Case {
    const char* name;
    std::string keys;  // typed before Ctrl-Y
    std::string line;  // after it
    int cursor;
    bool paints;
    bool lost;
  };
  const std::string full = digits(mavok::kMaxLine);
  const Case cases[] = {
      {"nothing cut yet", "ab", "ab", 2, false, false},
      {"Ctrl-K, then at the start", std::string("ab cd") + "\x1b[D\x1b[D\x0b\x01", "cdab ", 2, true,
       false},
      {"Ctrl-U, twice", std::string("ab cd") + "\x15\x19", "ab cdab cd", 10, true, false},
      {"Ctrl-W", std::string("ab cd") + "\x17", "ab cd", 5, true, false},
      {"Alt-D", std::string("ab cd") + "\x01\x1b" + "d", "ab cd", 2, true, false},
      // Alt-Backspace deletes, but what it deleted is not for Ctrl-Y.
      {"Alt-Backspace", std::string("ab cd") + "\x17x\x1b\x7f", "ab cd", 5, true, false},
      {"a cut that took nothing keeps the last", std::string("ab") + "\x15\x0b", "ab", 2, true,
       false},
      // What does not fit is lost: the line takes what it can, rings once,
      // and Enter warns.
      {"a line that has room for part", std::string("abcdef\x15") + full.substr(0, 124),
       full.substr(0, 124) + "abc", mavok::kMaxLine, true, true},
      {"a full line", std::string("ab\x15") + full, full, mavok::kMaxLine, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed = LineEditor(&past);
    screen = Screen();
    ed.begin(80);
    keys(c.keys);
    const int scroll = ed.scrolledBy();
    std::string painted = keys("\x19");
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_EQ(ed.cursorAt(), c.cursor);
    EXPECT_EQ(ed.lostInput(), c.lost);
    const bool rang = !painted.empty() && painted.back() == '\a';
    if (rang) painted.pop_back();
    EXPECT_EQ(rang, c.lost);
    if (c.paints) EXPECT_EQ(painted, repaint(c.line, c.cursor, ed.scrolledBy()));
    else EXPECT_EQ(painted, "");
    EXPECT_GE(ed.scrolledBy(), scroll);
  }
}

TEST_F(Editing, CtrlPAndCtrlNWalkTheHistoryAsUpAndDown) {
  past.addhist("echo one");
  past.addhist("echo two");
  EXPECT_EQ(keys("\x10"), paint("echo two", 0));
  EXPECT_EQ(keys("\x10"), paint("echo one", 0));
  EXPECT_EQ(keys("\x10"), "");
  EXPECT_EQ(keys("\x0e"), paint("echo two", 0));
  EXPECT_EQ(keys("\x0e"), "");
  EXPECT_EQ(ed.line(), "echo two");
}

TEST_F(Editing, CtrlLClearsTheScreenAndPaintsThePromptAndTheLineAtTheTop) {
  screen.feed("\nan earlier row\n$$ ");
  keys({"abc", kLeft});
  EXPECT_EQ(keys("\x0c"), "\x1b[H\x1b[2J\r$$ " + paint("abc", 2));
  EXPECT_EQ(screen.row(), 0);
  EXPECT_EQ(screen.line().substr(0, 7), "$$ abc ");
  EXPECT_EQ(screen.row(1), std::string(80, ' '));
  EXPECT_EQ(screen.col(), 5);
}

TEST_F(Editing, TheTerminalsEraseCharacterIsBackspace) {
  for (int erase : {int{'#'}, 0x1f, 8, 127}) {
    SCOPED_TRACE(erase);
    ed = LineEditor(&past);
    ed.begin(80, erase);
    ed.out.clear();
    for (char c : std::string("abc")) alone(ed, static_cast<unsigned char>(c));
    alone(ed, static_cast<unsigned char>(erase));
    EXPECT_EQ(ed.line(), "ab");
    // Ctrl-H and DEL stay Backspace beside it.
    alone(ed, 8);
    alone(ed, 127);
    EXPECT_EQ(ed.line(), "");
  }
  // Without one, "#" is text.
  ed = LineEditor(&past);
  ed.begin(80);
  alone(ed, '#');
  EXPECT_EQ(ed.line(), "#");
}

TEST(Widths, TheWindowIsWhatThePromptLeavesOfTheColumnsAndScrollsTheSameAtEach) {
  // The columns, and the window: columns - 1 - 3, never below 8.
  const std::pair<int, int> widths[] = {{12, 8},    {40, 36},   {60, 56}, {80, 76},
                                        {132, 128}, {200, 196}, {11, 8},  {5, 8}};
  for (const auto& [cols, window] : widths) {
    SCOPED_TRACE(testing::Message() << cols << " columns");
    LineEditor ed;
    Screen screen(cols);
    ed.begin(cols);
    EXPECT_EQ(ed.window(), window);
    auto key = [&](std::string_view bytes) {
      for (char c : bytes) alone(ed, static_cast<unsigned char>(c));
      screen.feed(std::exchange(ed.out, {}));
    };
    screen.feed(std::exchange(ed.out, {}));  // the prompt
    if (window >= mavok::kMaxLine) {
      // The longest line fits: nothing scrolls, no mark on either side.
      key(digits(mavok::kMaxLine));
      EXPECT_EQ(ed.scrolledBy(), 0);
      EXPECT_EQ(screen.line(),
                "$$ " + digits(mavok::kMaxLine) +
                    std::string(static_cast<std::size_t>(cols - 3 - mavok::kMaxLine), ' '));
      EXPECT_EQ(screen.col(), 3 + mavok::kMaxLine);
      key(kHome);
      EXPECT_EQ(screen.line()[1], '$');
      EXPECT_EQ(screen.line()[static_cast<std::size_t>(3 + mavok::kMaxLine + 1)], ' ');
      continue;
    }
    const std::string line = digits(window + 1);
    // A full window: not scrolled, the cursor after its last column.
    key(line.substr(0, static_cast<std::size_t>(window)));
    EXPECT_EQ(ed.scrolledBy(), 0);
    // One more scrolls it by one, "<" in the mark column.
    alone(ed, static_cast<unsigned char>(line.back()));
    EXPECT_EQ(ed.out, repaint(line, window + 1, 1, window));
    key("");
    EXPECT_EQ(ed.scrolledBy(), 1);
    // Home shows the start and ">"; End scrolls back; Backspace at the end
    // fills the window from the left again, the cursor on the last character.
    key(kHome);
    EXPECT_EQ(ed.scrolledBy(), 0);
    if (cols >= 12) {
      EXPECT_EQ(screen.line()[1], '$');
      EXPECT_EQ(screen.line()[static_cast<std::size_t>(cols - 1)], '>');
    }
    key(kEnd);
    EXPECT_EQ(ed.scrolledBy(), 1);
    key(kBackspace);
    EXPECT_EQ(ed.scrolledBy(), 0);
    EXPECT_EQ(ed.cursorAt(), window - 1);
    // Everything within the columns, the marks in column 1 and the last;
    // narrower than 12 columns the window of 8 does not fit, and the line
    // wraps as in every editor.
    if (cols < 12) continue;
    EXPECT_EQ(screen.overflows(), 0);
    EXPECT_EQ(screen.line()[1], '$');
    EXPECT_EQ(screen.line().substr(3, static_cast<std::size_t>(window)),
              line.substr(0, static_cast<std::size_t>(window)));
    EXPECT_EQ(screen.col(), 3 + window - 1);
    EXPECT_EQ(screen.unknown(), "");
  }
}

TEST_F(Editing, AFullLineIgnoresPrintableKeysAndBackspaceStillWorks) {
  keys(digits(mavok::kMaxLine));
  ASSERT_EQ(ed.length(), mavok::kMaxLine);
  EXPECT_EQ(keys("xyz"), "\a");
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

// Keys that come in one read: the bytes are the last repaint and, where
// they came, the bells and whatever else is no repaint of the line.
TEST(OneRead, PaintsTheLineOnceWithTheBellsAndTheClearsWhereTheyCame) {
  const std::string clear = "\x1b[H\x1b[2J\r$$ ";
  struct Case {
    const char* name;
    std::string before;  // typed key by key first
    std::string read;
    std::string painted;
  };
  const Case cases[] = {
      {"a paste", "", "echo hi", paint("echo hi", 7)},
      {"a sequence with its neighbours", "", "ab" + std::string(kLeft) + "c", paint("acb", 2)},
      {"a bell in the middle goes before the line", "",
       "ab\xbf"
       "cd",
       "\a" + paint("abcd", 4)},
      {"a bell after the last repaint stays after it", "", "ab\xbf", paint("ab", 2) + "\a"},
      {"lost keys after a full line ring once", digits(mavok::kMaxLine - 2), "abcde",
       paint('<', (digits(mavok::kMaxLine - 2) + "ab").substr(mavok::kMaxLine - 76), ' ', 79) +
           "\a"},
      {"keys that paint nothing after it", "", "ab" + std::string(kDelete) + std::string(kDown),
       paint("ab", 2)},
      {"keys that paint nothing at all", "ab",
       std::string(kDelete) + std::string(kDown) + "\x1b[2~", ""},
      // The clear of Ctrl-L writes over the row; the line before it is
      // painted first, as the clear is no repaint of the line.
      {"Ctrl-L in the middle", "",
       "ab\x0c"
       "c",
       paint("ab", 2) + clear + paint("abc", 3)},
      {"the window scrolled and back", digits(70),
       std::string(10, 'x') + std::string(kHome) + std::string(kEnd),
       paint('<', (digits(70) + std::string(10, 'x')).substr(4), ' ', 79)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History past;
    LineEditor one(&past), byKey(&past);
    Screen oneScreen, keyScreen;
    for (LineEditor* ed : {&one, &byKey}) {
      ed->begin(80);
      for (char k : c.before) alone(*ed, static_cast<unsigned char>(k));
    }
    oneScreen.feed(std::exchange(one.out, {}));
    keyScreen.feed(std::exchange(byKey.out, {}));
    for (char k : c.read) one.key(static_cast<unsigned char>(k));
    one.endOfRead();
    EXPECT_EQ(one.out, c.painted);
    // The screen is the one that a repaint per key leaves.
    for (char k : c.read) alone(byKey, static_cast<unsigned char>(k));
    oneScreen.feed(one.out);
    keyScreen.feed(byKey.out);
    for (int r = 0; r < keyScreen.rows(); ++r) EXPECT_EQ(oneScreen.row(r), keyScreen.row(r)) << r;
    EXPECT_EQ(oneScreen.col(), keyScreen.col());
    EXPECT_EQ(one.line(), byKey.line());
  }
}

// A key that ends the editing of the line in the middle of a read comes with
// the line painted as the keys before it left it, for the caller to write
// below; the keys after it are painted once, under what the caller wrote.
TEST(OneRead, EnterAndTheWarningInTheMiddleOfAReadFindTheLinePainted) {
  LineEditor ed;
  ed.begin(80);
  ed.out.clear();
  for (char k : std::string("ab\xbf")) ed.key(static_cast<unsigned char>(k));
  EXPECT_EQ(ed.key('\n'), Step::kLost);
  EXPECT_EQ(ed.out, paint("ab", 2) + "\a");
  ed.out.clear();
  ed.anew();
  for (char k : std::string("cd")) ed.key(static_cast<unsigned char>(k));
  EXPECT_EQ(ed.key('\n'), Step::kEnter);
  EXPECT_EQ(ed.out, "$$ " + paint("abcd", 4));
  EXPECT_FALSE(ed.repaintHeld());
}

// Nothing is set aside before the first key; what the widest repaint (a
// full window scrolled, the cursor at its right) grows is kept, and a burst
// of keys in one read paints no more than that one repaint.
TEST(Painting, ABurstInOneReadPaintsOnceIntoStorageTheEditorAlreadyHas) {
  LineEditor ed;
  ed.begin(80);
  EXPECT_LE(ed.out.capacity(), std::string().capacity());
  for (char c : digits(100)) {
    alone(ed, static_cast<unsigned char>(c));
    ed.out.clear();
  }
  alone(ed, 'x');
  const std::size_t widest = ed.out.size();
  ed.out.clear();
  const char* storage = ed.out.data();
  for (int i = 0; i < 32; ++i) ed.key(i % 2 ? 'x' : kBackspace[0]);
  EXPECT_EQ(ed.out, "") << "nothing before the read is used up";
  ed.endOfRead();
  EXPECT_EQ(ed.out.size(), widest);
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
    // Every byte, padding too, was filled alike: the whole object compares.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(&work, &saved, sizeof work), 0);
  }
}

}  // namespace
