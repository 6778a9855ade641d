// The names of the shell's own commands, for whoever needs to know them: the
// scanner, which makes them keywords, and completion, which offers them.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace mavok {

// The built-in commands, in byte order.
inline constexpr std::array<std::string_view, 9> kBuiltinNames{
    "cd", "cd..", "echo", "exit", "getenv", "pwd", "set", "setenv", "unset"};
static_assert(std::is_sorted(kBuiltinNames.begin(), kBuiltinNames.end()));

// Commands recognised by name rather than by the grammar come here, as a
// table of their own beside this one.

}  // namespace mavok
