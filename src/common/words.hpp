// The characters a word of the command language is made of: the scanner
// reads words by them, and Tab offers only names made of them.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace mavok {

inline constexpr std::string_view kWordMarks = "!$%'()*+,-./:=?@_";

inline constexpr std::array<bool, 256> kWordChar = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c : kWordMarks) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

constexpr bool isWordChar(unsigned char c) { return kWordChar[c]; }

// Whether `text` could be typed as one word: it is made of word characters.
constexpr bool isWord(std::string_view text) {
  return std::ranges::all_of(text,
                             [](char c) { return isWordChar(static_cast<unsigned char>(c)); });
}

// Whether a file name, typed as a word, names that file: a "$" in it would
// be taken for a variable.
constexpr bool typesAsItself(std::string_view name) {
  return !name.empty() && isWord(name) && name.find('$') == std::string_view::npos;
}

}  // namespace mavok
