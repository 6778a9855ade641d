// The names of the shell's own commands, for whoever needs to know them.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace mavok {

// Commands recognised by their name as the first word of an external
// command, before the program search; not keywords, so elsewhere on a line
// they are words. In byte order.
inline constexpr std::array<std::string_view, 3> kJobCommandNames{"bg", "fg", "jobs"};
static_assert(std::is_sorted(kJobCommandNames.begin(), kJobCommandNames.end()));

}  // namespace mavok
