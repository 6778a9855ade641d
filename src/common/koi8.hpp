// Compile-time conversion of UTF-8 Cyrillic text to KOI8-R.
//
// Messages are written readably in the source (UTF-8) and reach the terminal
// as KOI8-R, one byte per letter. The conversion runs at compile time, so a
// text with a character outside ASCII and Cyrillic does not build.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace mavok::koi8 {

// KOI8-R bytes of а..я (U+0430..U+044F); capitals are the same byte + 0x20.
inline constexpr std::array<unsigned char, 32> kLower = {
    0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1};

consteval unsigned char fromCodePoint(unsigned cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0x430 && cp <= 0x44F) return kLower[cp - 0x430];
  if (cp >= 0x410 && cp <= 0x42F) return kLower[cp - 0x410] + 0x20;
  if (cp == 0x451) return 0xA3;  // ё
  if (cp == 0x401) return 0xB3;  // Ё
  throw "character has no KOI8-R byte in this table";
}

// A message text in KOI8-R. At most one "%s" or "%c" marks where the
// message's argument goes; head() and tail() are the text around it.
template <std::size_t N>
struct Text {
  std::array<char, N> data{};
  std::size_t size = 0;
  std::size_t hole = N;  // N: no argument

  consteval Text(const char (&utf8)[N]) {
    for (std::size_t i = 0; i + 1 < N;) {
      auto b = static_cast<unsigned char>(utf8[i]);
      if (b == '%' && i + 2 < N && (utf8[i + 1] == 's' || utf8[i + 1] == 'c')) {
        if (hole != N) throw "a message takes one argument at most";
        hole = size;
        i += 2;
        continue;
      }
      unsigned cp = b;
      if (b >= 0x80) {
        if ((b & 0xE0) != 0xC0 || i + 2 >= N) throw "only two-byte UTF-8 is expected";
        cp = ((b & 0x1FU) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3FU);
        ++i;
      }
      data[size++] = static_cast<char>(fromCodePoint(cp));
      ++i;
    }
  }

  constexpr std::string_view all() const { return {data.data(), size}; }
  constexpr std::string_view head() const { return {data.data(), hole == N ? size : hole}; }
  constexpr std::string_view tail() const {
    return hole == N ? std::string_view{} : std::string_view{data.data() + hole, size - hole};
  }
  constexpr bool takesArgument() const { return hole != N; }
};

}  // namespace mavok::koi8
