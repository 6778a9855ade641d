// The bytes of the shell's messages, as tests expect to see them written.
#pragma once

#include <string>
#include <string_view>

#include "common/messages.hpp"

namespace mavok::test {

// A message as the shell writes it, its argument in place, in the encoding a
// session without a UTF-8 locale writes (KOI8-R) or in the one named.
inline std::string text(msg::Message t, std::string_view arg = {}, msg::Charset in = msg::charset) {
  std::string s(t.in(in).head);
  s.append(arg).append(t.in(in).tail);
  return s;
}

// The scanner's message for a character no token rule takes.
inline std::string unknown(char c) { return text(msg::kUnknownChar, std::string_view(&c, 1)); }

inline const std::string kParseErr = "mavok: parse error\n";

}  // namespace mavok::test
