// What the editor writes to move the cursor and to clear what is right of
// it: the steps its repaints are made of, one column each.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test::cursor {

inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kClearRight = "\x1b[K";

// `n` steps of `step` in a row.
inline std::string steps(int n, std::string_view step = kRight) {
  std::string s;
  for (int i = 0; i < n; ++i) s += step;
  return s;
}

}  // namespace mavok::test::cursor
