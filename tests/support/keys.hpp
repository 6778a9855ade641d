// What the editing keys send, as a terminal of the xterm kind sends them.
#pragma once

#include <string_view>

namespace mavok::test::keys {

inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kHome = "\x1b[1~";
inline constexpr std::string_view kEnd = "\x1b[4~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kBackspace = "\x7f";

}  // namespace mavok::test::keys
