// Brace arithmetic: the evaluation stack and the actions of the rules of
// calc, expr and number, which the parser runs as it reduces them.
//
// The stack is part of the line's state (line.hpp): each line starts on an
// empty one.
#pragma once

#include <array>

#include "common/limits.hpp"
#include "lang/line.hpp"

namespace mavok {

// The actions' names for the stack in lineState.
inline std::array<double, kStackSize>& STACK = lineState.stack;
inline int& sp = lineState.sp;
// Where a result is formatted with "%g" before it becomes an argument.
extern char bufd[127];

void push(double value);
double pop();

// number: WORD. Pushes what strtod makes of `text` (0 when nothing), and
// says so when characters follow the converted part.
void number(const char* text);
// expr: expr OP expr, for OP one of + - * / % ^: pops the right operand,
// then the left, and pushes the result. Power is exp(log(left) * right).
void binary(int op);
// expr: '-' expr | SIN expr | COS expr, for `op` the token '-', SIN or COS.
void unary(int op);
// calc: '{' expr '}'. Pops the result, formats it into bufd and appends a
// copy to the arguments; false, as addarg, when no copy could be made.
bool addresult();
// The same result, formatted into bufd and left there: a redirection's file.
const char* result();

}  // namespace mavok
