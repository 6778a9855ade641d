// The commands the shell runs itself, recognised by their names.
#pragma once

#include <array>
#include <string_view>

namespace mavok {

inline constexpr std::array<std::string_view, 9> kBuiltinNames{
    "cd", "cd..", "echo", "exit", "getenv", "pwd", "set", "setenv", "unset"};

}  // namespace mavok
