// One command of a pipeline as the launch gets it from the parser: a
// program with its arguments, or a built-in to run in a child of its own,
// and the redirections it is given.
#pragma once

#include <functional>
#include <span>

#include "common/redirect.hpp"

namespace mavok {

struct Stage {
  // The program's name and arguments, null-terminated; null for a built-in.
  char* const* argv = nullptr;
  // The built-in, run in the child: gives its exit code.
  std::function<int()> builtin;
  std::span<const Redirect> redirects;
};

}  // namespace mavok
