/*
 * Clears the line's state by freeing arguments and resetting counters.
 */
#include "lang/line.hpp"

#include <cstdlib>

namespace mavok {

constinit LineState lineState;

void LineState::releaseArgs() {
  // Some slots hold a pipeline's separating null, which free ignores.
  for (int i = 0; i < argn; ++i) {
    std::free(args[static_cast<std::size_t>(i)]);
    args[static_cast<std::size_t>(i)] = nullptr;
  }
  argn = 0;
}

void LineState::reset() {
  releaseArgs();
  fone = 0;
  sp = 0;
  unknownSeen = false;
}

}  // namespace mavok
