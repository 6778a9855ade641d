// The bytes of one repaint of the editor's line, written out independently
// of the editor, for the tests to compare against.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test {

inline constexpr std::string_view kStep = "\x1b[C";

// `left` and `right` are the marks beside the window, `shown` the text in
// it, `steps` the cursor steps after the final carriage return.
inline std::string paint(char left, std::string_view shown, char right, int steps) {
  std::string s = "\r\x1b[C";
  s += left;
  s += "\x1b[C\x1b[K";
  s += shown;
  s += "\x1b[C";
  s += right;
  s += '\r';
  for (int i = 0; i < steps; ++i) s += kStep;
  return s;
}

// A repaint of an unscrolled short line with the cursor at `cursor`.
inline std::string paint(std::string_view line, int cursor) {
  return paint('$', line, ' ', 3 + cursor);
}

}  // namespace mavok::test
