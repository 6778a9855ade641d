// The oracle of the letters' tests: the same text with an ASCII letter in
// place of each Cyrillic one, which must then take the same columns.
#pragma once

#include <string>
#include <string_view>

#include "common/charset.hpp"
#include "support/koi8_decode.hpp"

namespace mavok::test {

// The ASCII letter that stands in for a Cyrillic one.
inline char shadowOf(char32_t cp) {
  if (cp == 0x451) return 'e';  // ё
  if (cp == 0x401) return 'E';  // Ё
  if (cp >= 0x430 && cp <= 0x44F) return static_cast<char>('a' + (cp - 0x430) % 26);
  if (cp >= 0x410 && cp <= 0x42F) return static_cast<char>('A' + (cp - 0x410) % 26);
  return '?';
}

// `utf8` with each Cyrillic letter replaced by its stand-in.
inline std::string shadow(std::string_view utf8) {
  std::string s;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      s += utf8[i++];
      continue;
    }
    const char32_t cp = (b & 0x1FU) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3FU);
    s += shadowOf(cp);
    i += 2;
  }
  return s;
}

// A screen row of the letters' shell or editor, its letters read back as
// stand-ins.
inline std::string rowAsShadow(const std::string& row, msg::Charset cs) {
  return shadow(cs == msg::Charset::kUtf8 ? row : fromKoi8(row));
}

}  // namespace mavok::test
