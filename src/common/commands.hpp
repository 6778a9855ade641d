// The names of the shell's own commands, for whoever needs to know them: the
// scanner, which makes the built-ins keywords, the session, which runs the
// job commands, and completion, which offers both.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace mavok {

// The built-in commands, in byte order.
inline constexpr std::array<std::string_view, 9> kBuiltinNames{
    "cd", "cd..", "echo", "exit", "getenv", "pwd", "set", "setenv", "unset"};
static_assert(std::is_sorted(kBuiltinNames.begin(), kBuiltinNames.end()));

// The job commands, recognised by their name as the first word of an
// external command, before the program search; they are no keywords, so
// elsewhere on a line they are words. In byte order.
inline constexpr std::array<std::string_view, 3> kJobCommandNames{"bg", "fg", "jobs"};
static_assert(std::is_sorted(kJobCommandNames.begin(), kJobCommandNames.end()));

}  // namespace mavok
