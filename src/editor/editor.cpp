// Placeholder until the line editor lands: reads a plain line.
#include "editor/editor.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mavok {

const char* getcmd() {
  static char line[128];
  std::fputs("$$ ", stdout);
  std::fflush(stdout);
  if (!std::fgets(line, sizeof line, stdin)) std::exit(0);
  line[std::strcspn(line, "\n")] = '\0';
  return line;
}

}  // namespace mavok
