#include "lang/arith.hpp"

#include "common/io.hpp"
#include "common/messages.hpp"

namespace mavok {

std::array<double, kStackSize> STACK{};
int sp = 0;
char bufd[127];

void push(double value) {
  if (sp == kStackSize) {
    msg::say(io::err, msg::kStackOverflow);
    return;
  }
  STACK[static_cast<std::size_t>(sp++)] = value;
}

double pop() {
  if (sp == 0) {
    msg::say(io::err, msg::kStackEmpty);
    return 0;
  }
  return STACK[static_cast<std::size_t>(--sp)];
}

}  // namespace mavok
