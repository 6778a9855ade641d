// The argument vector of the current line, filled while the line is parsed.
#pragma once

#include <array>

#include "common/limits.hpp"

namespace mavok {

// Heap strings (strdup) owned by the vector; released by the command loop
// before the next line. A launch stores a null after the last one.
extern std::array<char*, kArgSlots> args;
extern int argn;
// Set by a trailing "&": the line's program runs in the background.
extern int fone;

// Appends a copy of `text`; a full vector keeps its last slot for the null.
// False, with a message, when no memory for the copy can be had.
bool addarg(const char* text);
// Releases the arguments of the previous line and clears argn and fone.
void clearargs();

}  // namespace mavok
