// The letters a line may hold, checked against the C library's own idea of
// one column (wcwidth under C.UTF-8), block by block where people write:
// the shell's table is small on purpose and claims no more than these.
#include "common/letters.hpp"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <string>

namespace {

using mavok::Fit;
using mavok::letterAt;
using mavok::msg::Charset;

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

TEST(LetterTable, AreTheCodePointsOfOneColumnInTheBlocksPeopleWrite) {
  const locale_t utf = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(utf, nullptr);
  const locale_t before = ::uselocale(utf);
  const struct {
    const char* name;
    char32_t first, last;
  } blocks[] = {
      {"Latin", 0xA0, 0x24F},
      {"combining marks", 0x300, 0x36F},
      {"Greek and Cyrillic", 0x370, 0x52F},
      {"Hebrew, Arabic, Syriac, Thaana, NKo", 0x590, 0x7FF},
      {"general punctuation", 0x2000, 0x206F},
      {"marks for symbols", 0x20D0, 0x20FF},
      {"arrows to symbols", 0x2190, 0x2BFF},
      {"CJK radicals to katakana", 0x2E80, 0x30FF},
      {"CJK ideographs", 0x4E00, 0x4FFF},
      {"Hangul", 0xAC00, 0xACFF},
      {"variation selectors to small forms", 0xFE00, 0xFE6F},
      {"half- and fullwidth forms", 0xFF00, 0xFFEF},
      {"pictographs and emoji", 0x1F300, 0x1F6FF},
      {"supplemental pictographs", 0x1F900, 0x1F9FF},
      {"CJK extension B", 0x20000, 0x200FF},
  };
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.name);
    for (char32_t cp = b.first; cp <= b.last; ++cp) {
      const int width = ::wcwidth(static_cast<wchar_t>(cp));
      if (width < 0) continue;  // unassigned: the C library does not say
      const bool letter = letterAt(utf8(cp), Charset::kUtf8).fit == Fit::kLetter;
      EXPECT_EQ(letter, width == 1) << std::hex << "U+" << static_cast<unsigned>(cp);
    }
  }
  ::uselocale(before);
  ::freelocale(utf);
}

// What no table decides: the form of the sequence.
TEST(LetterTable, AreWellFormedSequencesFromNoBreakSpaceUp) {
  const struct {
    std::string bytes;
    Fit fit;
    int length;
  } cases[] = {
      {"\xc2\xa0", Fit::kLetter, 2},          // U+00A0, the first
      {"\xc2\x9f", Fit::kNone, 0},            // C1 control
      {"\xd0\xbf", Fit::kLetter, 2},          // п
      {"\xd0\xbfx", Fit::kLetter, 2},         // what follows is no part of it
      {"\xd0", Fit::kPrefix, 1},              // waits
      {"\xe2\x82", Fit::kPrefix, 2},          // "€" so far
      {"\xe2\x82\xac", Fit::kLetter, 3},      // €
      {"\xf0\x90\x90\x80", Fit::kLetter, 4},  // U+10400
      {"\xf0\x90\x90", Fit::kPrefix, 3},
      {"\xc0\x80", Fit::kNone, 0},      // overlong NUL
      {"\xc1\xbf", Fit::kNone, 0},      // overlong
      {"\xe0\x9f\xbf", Fit::kNone, 0},  // overlong, seen at its second byte
      {"\xe0\x9f", Fit::kNone, 0},
      {"\xf0\x8f\xbf\xbf", Fit::kNone, 0},  // overlong
      {"\xed\xa0\x80", Fit::kNone, 0},      // surrogate
      {"\xed\xa0", Fit::kNone, 0},
      {"\xf4\x90\x80\x80", Fit::kNone, 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", Fit::kNone, 0},
      {"\xef\xbf\xbe", Fit::kNone, 0},      // U+FFFE
      {"\xf0\x9f\xbf\xbf", Fit::kNone, 0},  // U+1FFFF
      {"\xef\xb7\x90", Fit::kNone, 0},      // U+FDD0
      {"\xd0\x41", Fit::kNone, 0},          // cut by ASCII
      {"\x80", Fit::kNone, 0},
      {"a", Fit::kNone, 0},  // ASCII is no letter of these
  };
  for (const auto& c : cases) {
    const auto got = letterAt(c.bytes, Charset::kUtf8);
    EXPECT_EQ(got.fit, c.fit) << testing::PrintToString(c.bytes);
    if (c.fit != Fit::kNone) {
      EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(LetterTable, InKoi8rAreTheCyrillicBytes) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const bool cyrillic = b >= 0xC0 || b == 0xA3 || b == 0xB3;
    EXPECT_EQ(letterAt(byte, Charset::kKoi8r).fit == Fit::kLetter, cyrillic) << b;
  }
}

}  // namespace
