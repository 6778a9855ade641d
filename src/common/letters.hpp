// The characters beyond ASCII that a line may hold: letters of the user's
// terminal, one column each, in the encoding the messages are written in.
// The editor takes them in, the scanner reads them as word characters, Tab
// offers names that hold them.
//
// With UTF-8, a character is a well-formed sequence of a code point from
// U+00A0 up that a terminal shows in one column: no combining mark, no wide
// or fullwidth character, no surrogate and no noncharacter. With KOI8-R, the
// Cyrillic letters: 0xC0 to 0xFF, and 0xA3 and 0xB3 (ё, Ё).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/charset.hpp"
#include "common/limits.hpp"

namespace mavok {

namespace letters {

struct Range {
  char32_t first, last;
};

// Code points a terminal shows in no column of their own: the combining
// marks of the scripts people type, the variation selectors, and the format
// characters of no width (a line of them would not show what it holds).
inline constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},   {0x061C, 0x061C}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},   {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0},   {0x07EB, 0x07F3}, {0x07FD, 0x07FD},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth code points: two columns each.
inline constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DD, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

constexpr bool within(char32_t cp, const auto& ranges) {
  return std::ranges::any_of(ranges,
                             [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The bytes of a UTF-8 sequence its first byte announces; 0 for a byte that
// begins none (ASCII, a continuation, C0, C1, F5 and up).
constexpr int sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the second byte can follow `lead` in a sequence that is neither
// overlong, nor a surrogate, nor past U+10FFFF.
constexpr bool secondFits(unsigned char lead, unsigned char second) {
  if (!isContinuation(second)) return false;
  switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second < 0xA0;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second < 0x90;
    default: return true;
  }
}

constexpr bool oneColumn(char32_t cp) {
  if (cp < 0xA0) return false;
  if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return false;  // noncharacters
  return !within(cp, kZeroWidth) && !within(cp, kWide);
}

}  // namespace letters

// What the bytes at the start of `s` are as a character of `cs` beyond ASCII.
enum class Fit : unsigned char {
  kLetter,  // a whole character: `length` bytes
  kPrefix,  // all of `s` begins one, whose next byte has not come yet
  kNone,    // no such character begins `s` (an ASCII byte included)
};
struct Letter {
  Fit fit;
  int length;
};

constexpr Letter letterAt(std::string_view s, msg::Charset cs) {
  if (s.empty()) return {Fit::kNone, 0};
  const auto lead = static_cast<unsigned char>(s[0]);
  if (cs == msg::Charset::kKoi8r) {
    const bool cyrillic = lead >= 0xC0 || lead == 0xA3 || lead == 0xB3;
    return cyrillic ? Letter{Fit::kLetter, 1} : Letter{Fit::kNone, 0};
  }
  const int n = letters::sequenceLength(lead);
  if (n == 0) return {Fit::kNone, 0};
  char32_t cp = lead & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if (static_cast<std::size_t>(i) == s.size()) return {Fit::kPrefix, i};
    const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    if (i == 1 ? !letters::secondFits(lead, b) : !letters::isContinuation(b))
      return {Fit::kNone, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return letters::oneColumn(cp) ? Letter{Fit::kLetter, n} : Letter{Fit::kNone, 0};
}

// The bytes of the character that starts at `s[0]` in a text made of ASCII
// and whole letters, as the editor's line is: 1 for ASCII.
constexpr int charLength(unsigned char first, msg::Charset cs) {
  if (cs == msg::Charset::kKoi8r || first < 0x80) return 1;
  const int n = letters::sequenceLength(first);
  return n > 0 ? n : 1;
}

// How many characters `s` holds, a byte that is no part of a letter counted
// as one: ASCII text is as long as its bytes.
constexpr std::size_t characters(std::string_view s, msg::Charset cs) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const Letter l = letterAt(s.substr(i), cs);
    i += l.fit == Fit::kLetter ? static_cast<std::size_t>(l.length) : 1;
  }
  return count;
}

}  // namespace mavok
