// The argument vector of the current line, filled while the line is parsed.
#pragma once

#include <array>

#include "common/limits.hpp"
#include "lang/line.hpp"

namespace mavok {

// The actions' names for the fields of lineState.
inline std::array<char*, kArgSlots>& args = lineState.args;
inline int& argn = lineState.argn;
inline int& fone = lineState.fone;

// Appends a copy of `text`; a full vector keeps its last slot for the null.
// False, with a message, when no memory for the copy can be had.
bool addarg(const char* text);

}  // namespace mavok
