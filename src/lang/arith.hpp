// Brace arithmetic: the evaluation stack and the actions of the rules of
// calc, expr and number, which the parser runs as it reduces them.
//
// The stack is emptied at the start of every line, so the values that an
// expression cut short by a syntax error leaves behind go with their line
// and no later expression computes with them.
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
// Empties the stack; yyparse does so before each line.
void clearstack();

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

}  // namespace mavok
