// Letters beyond ASCII in the editor: each one column, stepped over whole.
// The oracle is the same keys typed with an ASCII letter in place of each
// Cyrillic one: the screen, the cursor, the window and what was lost are
// then the same, column for column, at every width and in both encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/charset.hpp"
#include "editor/history.hpp"
#include "editor/line.hpp"
#include "paint.hpp"
#include "shadow.hpp"
#include "support/keys.hpp"
#include "support/koi8_decode.hpp"
#include "support/screen.hpp"
#include "support/swapped.hpp"

namespace {

using mavok::History;
using mavok::LineEditor;
using mavok::Step;
using mavok::test::rowAsShadow;
using mavok::test::Screen;
using mavok::test::shadow;
using mavok::test::Swapped;
using namespace mavok::test::keys;
namespace msg = mavok::msg;

struct Editor {
  Editor(int width, Screen::Letters letters)
      : columns(width), screen(width, Screen::Edge::kKeep, letters) {
    line.begin(columns);
    feed();
  }
  // Each key in a read of its own, as typed by hand.
  void type(std::string_view keys) {
    for (char k : keys) {
      const Step step = line.key(static_cast<unsigned char>(k));
      line.endOfRead();
      if (step == Step::kEnter) {
        past.addhist(line.line());
        line.out += '\n';
        feed();
        line.begin(columns);
      }
      feed();
    }
  }
  void feed() { screen.feed(std::exchange(line.out, {})); }

  int columns;
  History past;
  LineEditor line{&past};
  Screen screen;
};

// Keys: text in UTF-8, which the KOI8-R run types in KOI8-R, among keys.
struct Script {
  const char* name;
  std::vector<std::string> parts;
};

// ESC and a byte, as a terminal sends a key typed with Alt.
std::string alt(char key) { return {'\x1b', key}; }

std::string repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

const std::string kRussian = "съешь же ещё этих мягких французских булок да выпей чаю ";

std::string cyrillic(int n) {
  std::string s;
  for (int i = 0; s.size() < 2 * static_cast<std::size_t>(n); ++i) {
    const char32_t cp = 0x430 + static_cast<char32_t>(i % 32);
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

const Script kScripts[] = {
    {"typing", {"echo привет"}},
    {"in the middle", {"ls файл", std::string(kLeft), std::string(kLeft), "ик"}},
    {"Backspace and Delete",
     {"привет", std::string(kBackspace), std::string(kBackspace), std::string(kHome),
      std::string(kDelete)}},
    {"the cursor keys",
     {"мир и труд", "\x01", "\x06\x06\x06", "\x02", std::string(kEnd), std::string(kLeft),
      std::string(kRight), std::string(kRight)}},
    {"the word keys",
     {"копия файла.txt", alt('b'), alt('b'), alt('f'), std::string("\x1b[1;5D"),
      std::string("\x1b[1;5C"), std::string(kHome), alt('d'), std::string(kEnd), "\x17",
      "\x1b\x7f"}},
    {"kill and yank",
     {"один два три", repeat(kLeft, 4), "\x0b", std::string(kHome), "\x19", std::string(kEnd),
      "\x15", "\x19\x19"}},
    {"the window scrolled, both marks",
     {kRussian + kRussian, std::string(kHome), repeat(kRight, 60)}},
    {"scrolled and deleted back",
     {kRussian + kRussian, repeat(kBackspace, 30), repeat(kLeft, 20), repeat(kDelete, 10)}},
    {"a line of 127 letters and more", {cyrillic(127), "жжж", std::string(kBackspace), "ю"}},
    {"history", {"эхо один\n", "эхо два\n", std::string(kUp), std::string(kUp), "!"}},
};

std::string joined(const Script& s) {
  std::string all;
  for (const std::string& p : s.parts) all += p;
  return all;
}

TEST(Letters, EditAsTheirAsciiStandInsDoAtEveryWidth) {
  for (const auto cs : {msg::Charset::kUtf8, msg::Charset::kKoi8r}) {
    Swapped<msg::Charset> charset(msg::charset, cs);
    const auto letters =
        cs == msg::Charset::kUtf8 ? Screen::Letters::kUtf8 : Screen::Letters::kKoi8r;
    for (int columns : {12, 40, 80}) {
      for (const Script& s : kScripts) {
        SCOPED_TRACE(testing::Message() << s.name << ", " << columns << " columns, "
                                        << (cs == msg::Charset::kUtf8 ? "UTF-8" : "KOI8-R"));
        const std::string utf8 = joined(s);
        Editor real(columns, letters), stand(columns, Screen::Letters::kNone);
        real.type(cs == msg::Charset::kUtf8 ? utf8 : mavok::test::toKoi8(utf8));
        stand.type(shadow(utf8));
        ASSERT_EQ(real.screen.rows(), stand.screen.rows());
        for (int r = 0; r < stand.screen.rows(); ++r)
          EXPECT_EQ(rowAsShadow(real.screen.row(r), cs), stand.screen.row(r)) << "row " << r;
        EXPECT_EQ(real.screen.col(), stand.screen.col());
        EXPECT_EQ(real.screen.unknown(), stand.screen.unknown());  // bells alone
        EXPECT_EQ(real.screen.overflows(), 0);
        EXPECT_EQ(real.line.length(), stand.line.length());
        EXPECT_EQ(real.line.cursorAt(), stand.line.cursorAt());
        EXPECT_EQ(real.line.scrolledBy(), stand.line.scrolledBy());
        EXPECT_EQ(real.line.lostInput(), stand.line.lostInput());
        EXPECT_EQ(rowAsShadow(std::string(real.line.line()), cs), stand.line.line());
      }
    }
  }
}

// A character that a read ends inside of waits for the rest: nothing is
// painted of it, nothing is lost; the next read completes it.
TEST(Letters, ACharacterCutByTheEndOfAReadWaitsForItsNextByte) {
  Swapped<msg::Charset> charset(msg::charset, msg::Charset::kUtf8);
  LineEditor ed;
  ed.begin(80);
  ed.out.clear();
  for (char k : std::string_view("echo \xd0\xbf\xd1")) ed.key(static_cast<unsigned char>(k));
  ed.endOfRead();
  EXPECT_EQ(ed.out, mavok::test::paint("echo \xd0\xbf", 6));
  EXPECT_FALSE(ed.lostInput());
  ed.out.clear();
  ed.key(0x80);
  ed.endOfRead();
  EXPECT_EQ(ed.out, mavok::test::paint("echo \xd0\xbf\xd1\x80", 7));
  EXPECT_EQ(ed.line(), "echo \xd0\xbf\xd1\x80");
  EXPECT_FALSE(ed.lostInput());
  // A sequence of four bytes, a byte a read.
  ed.out.clear();
  for (char k : std::string_view("\xf0\x90\x90\x80")) {
    ed.key(static_cast<unsigned char>(k));
    ed.endOfRead();
  }
  EXPECT_EQ(ed.out, mavok::test::paint("echo \xd0\xbf\xd1\x80\xf0\x90\x90\x80", 8));
  // Cut by a key instead: lost, with its bell, and the key acts.
  ed.out.clear();
  ed.key(0xd1);
  ed.endOfRead();
  EXPECT_EQ(ed.out, "");
  ed.key('x');
  ed.endOfRead();
  EXPECT_TRUE(ed.lostInput());
  EXPECT_EQ(ed.out, "\a" + mavok::test::paint("echo \xd0\xbf\xd1\x80\xf0\x90\x90\x80x", 9));
  EXPECT_EQ(ed.key('\n'), Step::kLost);
}

// Only whole letters of the encoding go in; what else comes from 0x80 is
// lost, one bell for the lot, and cuts a letter begun before it.
TEST(Letters, BytesThatAreNoLetterAreLost) {
  const struct {
    msg::Charset cs;
    const char* name;
    std::string typed;
    std::string line;
  } cases[] = {
      {msg::Charset::kUtf8, "a stray continuation", "a\x80\xbf", "a"},
      {msg::Charset::kUtf8, "overlong", "a\xc0\xaf\xe0\x80\xaf", "a"},
      {msg::Charset::kUtf8, "a surrogate", "a\xed\xa0\x80", "a"},
      {msg::Charset::kUtf8, "a noncharacter", "a\xef\xbf\xbe\xef\xb7\x90", "a"},
      {msg::Charset::kUtf8, "past U+10FFFF", "a\xf4\x90\x80\x80\xf5\x80", "a"},
      {msg::Charset::kUtf8, "below U+00A0", "a\xc2\x9f", "a"},
      {msg::Charset::kUtf8, "wide and fullwidth", "a\xe4\xb8\xad\xef\xbc\xa1\xea\xb0\x80", "a"},
      {msg::Charset::kUtf8, "combining", "a\xcc\x81\xd2\x83\xe2\x83\x90", "a"},
      {msg::Charset::kUtf8, "zero width", "a\xe2\x80\x8b\xef\xbb\xbf", "a"},
      {msg::Charset::kUtf8, "a letter cut by another", "a\xd0\xd0\xbf", "a\xd0\xbf"},
      {msg::Charset::kUtf8, "KOI8-R text", "a\xd0\xd2\xc9\xd7\xc5\xd4", "a"},
      {msg::Charset::kKoi8r, "box drawing and others", "a\x80\x9f\xa0\xa4\xb4\xbf", "a"},
      {msg::Charset::kKoi8r, "UTF-8 text", "a\xd0\xbf\xd1\x80", "a\xd0\xd1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Swapped<msg::Charset> charset(msg::charset, c.cs);
    LineEditor ed;
    ed.begin(80);
    ed.out.clear();
    for (char k : c.typed) {
      ed.key(static_cast<unsigned char>(k));
      ed.endOfRead();
    }
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_TRUE(ed.lostInput());
    EXPECT_EQ(std::count(ed.out.begin(), ed.out.end(), '\a'), 1);
  }
}

}  // namespace
