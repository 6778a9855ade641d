// Bytes written out so that a person can read them in a failure message or a
// transcript: printable ASCII as it is, a backslash doubled, newline,
// carriage return, tab and escape as \n \r \t \e, any other byte as \xHH.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test {

inline void escapeByte(std::string& to, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\\': to += "\\\\"; return;
    case '\n': to += "\\n"; return;
    case '\r': to += "\\r"; return;
    case '\t': to += "\\t"; return;
    case 0x1b: to += "\\e"; return;
    default: break;
  }
  if (c >= 0x20 && c < 0x7f) {
    to += static_cast<char>(c);
  } else {
    to += "\\x";
    to += kHex[c >> 4];
    to += kHex[c & 15];
  }
}

inline std::string escaped(std::string_view bytes) {
  std::string to;
  to.reserve(bytes.size());
  for (char c : bytes) escapeByte(to, static_cast<unsigned char>(c));
  return to;
}

}  // namespace mavok::test
