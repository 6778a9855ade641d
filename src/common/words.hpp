// The characters a word of the command language is made of: the scanner
// reads words by them, and Tab offers only names made of them.
#pragma once

#include <array>
#include <string_view>

#include "common/charset.hpp"
#include "common/letters.hpp"

namespace mavok {

inline constexpr std::string_view kWordMarks = "!$%'()*+,-./:=?@_";
// Word characters too, but with a meaning of their own where a word begins:
// "#" starts a comment there, "~" a home directory.
inline constexpr std::string_view kWordStarters = "#~";

inline constexpr std::array<bool, 256> kWordChar = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c : kWordMarks) t[static_cast<unsigned char>(c)] = true;
  for (char c : kWordStarters) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

constexpr bool isWordChar(unsigned char c) { return kWordChar[c]; }

// The bytes of the word character that begins `s`: an ASCII one, or a
// letter of `cs`; 0 when none does.
constexpr int wordCharAt(std::string_view s, msg::Charset cs) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return isWordChar(c) ? 1 : 0;
  const Letter l = letterAt(s, cs);
  return l.fit == Fit::kLetter ? l.length : 0;
}

// Whether `text` could be typed as one word: it is made of word characters.
constexpr bool isWord(std::string_view text, msg::Charset cs = msg::charset) {
  while (!text.empty()) {
    const int n = wordCharAt(text, cs);
    if (n == 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Whether a file name, typed as a word, names that file: a "$" in it would
// be taken for a variable, and a "#" or "~" at its start for a comment or a
// home directory.
constexpr bool typesAsItself(std::string_view name, msg::Charset cs = msg::charset) {
  return !name.empty() && kWordStarters.find(name.front()) == std::string_view::npos &&
         isWord(name, cs) && name.find('$') == std::string_view::npos;
}

}  // namespace mavok
