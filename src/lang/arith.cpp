/*
 * Evaluates brace arithmetic on the line's stack: operands are pushed as parsed, operators replace
 * them with their value, and the final value is popped as text.
 */
#include "lang/arith.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/scanner.hpp"

namespace mavok {

char bufd[127];

void push(double value) {
  if (sp == kStackSize) {
    // The value is dropped, so a later operator works on older entries.
    msg::say(io::err, msg::kStackOverflow);
    return;
  }
  STACK[static_cast<std::size_t>(sp++)] = value;
}

double pop() {
  if (sp == 0) {
    msg::say(io::err, msg::kStackEmpty);
    // Zero stands in, so evaluation goes on.
    return 0;
  }
  return STACK[static_cast<std::size_t>(--sp)];
}

void number(const char* text) {
  char* end = nullptr;
  push(std::strtod(text, &end));
  if (*end != '\0') msg::say(io::err, msg::kStrayChars);
}

void binary(int op) {
  // The right operand was pushed last: 7 - 2 pops 2, then 7.
  const double right = pop();
  const double left = pop();
  switch (op) {
    case '+': push(left + right); break;
    case '-': push(left - right); break;
    case '*': push(left * right); break;
    case '/': push(left / right); break;
    case '%': push(std::fmod(left, right)); break;
    // Never repeated multiplication: a negative base gives NaN whatever the
    // exponent.
    default: push(std::exp(std::log(left) * right)); break;
  }
}

void unary(int op) {
  const double v = pop();
  push(op == SIN ? std::sin(v) : op == COS ? std::cos(v) : -v);
}

const char* result() {
  // The next call overwrites bufd, so callers copy the text first.
  std::snprintf(bufd, sizeof bufd, "%g", pop());
  return bufd;
}

bool addresult() { return addarg(result()); }

}  // namespace mavok
