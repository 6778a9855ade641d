// The KOI8-R byte of each character a message may hold.
//
// Messages are written readably in the source (UTF-8); the terminal gets one
// byte per letter. The table is read at compile time, so a text with a
// character outside ASCII and Cyrillic does not build.
#pragma once

#include <array>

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

}  // namespace mavok::koi8
