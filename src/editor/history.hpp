// The last five finished lines, walked by the Up and Down keys.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/limits.hpp"

namespace mavok {

// Oldest entry in slot 0. An entry is a copy made when the line was
// finished; nothing the editor does to a recalled line reaches it.
struct History {
  // A slot counted in use but empty is one whose copy could not be made.
  std::array<std::optional<std::string>, kHistorySize> hist;
  int nhist = 0;
  int histpos = 0;  // nhist: past the newest entry

  // Records a copy of a finished line; the browsing position goes past it.
  void addhist(std::string_view line);
  // Each steps the browsing position one entry older (prevhist) or newer
  // (nexthist) and gives the entry there. At either end it gives nullptr and
  // stays, except that a step past the newest entry moves and gives nullptr.
  const char* prevhist();
  const char* nexthist();
};

}  // namespace mavok
