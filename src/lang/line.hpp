// The state of the line being run: what its parse has collected and what its
// scan has found. Nothing of it outlives the line; runline clears it before
// each one, and nothing else does.
#pragma once

#include <array>

#include "common/limits.hpp"

namespace mavok {

struct LineState {
  // Heap strings (strdup) owned by the state. A launch stores a null after
  // the last one.
  std::array<char*, kArgSlots> args{};
  int argn = 0;
  // Set by a trailing "&": the line's program runs in the background.
  int fone = 0;
  // Brace arithmetic's values. An expression cut short by a syntax error
  // leaves what it pushed; that goes with its line, and no later expression
  // computes with it.
  std::array<double, kStackSize> stack{};
  int sp = 0;
  // An unknown character has been reported: what is left of the line is not
  // what was typed, so none of its commands may run from here on.
  bool unknownSeen = false;

  // Releases the arguments and clears everything else.
  void reset();
  // Releases the arguments alone: the commands that had them have run, and
  // the next command of the line starts on an empty vector.
  void releaseArgs();
};

extern LineState lineState;

}  // namespace mavok
