// The evaluation stack of brace arithmetic.
//
// It lives as long as the shell: values that an abandoned expression leaves
// stay underneath later ones.
#pragma once

#include <array>

#include "common/limits.hpp"

namespace mavok {

extern std::array<double, kStackSize> STACK;
extern int sp;
// Where a result is formatted with "%g" before it becomes an argument.
extern char bufd[127];

void push(double value);
double pop();

}  // namespace mavok
