#include "support/line_runner.hpp"

#include <gtest/gtest.h>

#include "support/escape.hpp"

namespace mavok::test {
namespace {

// The answer to a line ends at the first prompt after the Enter's newline,
// whatever the repaints of the typed line hold.
TEST(PromptAfterEnter, OnlyAPromptAfterTheEntersNewlineCounts) {
  constexpr auto npos = std::string_view::npos;
  struct Case {
    std::string_view out;
    std::size_t from;
    std::size_t want;
  } cases[] = {
      {"$$ echo $$ x", 3, npos},        // a repaint of the line is no answer
      {"$$ echo $$ x\nx\n$$ ", 3, 15},  // the prompt after the output
      {"$$ \r\x1b[C$\x1b[C\x1b[Kecho $$ \n\n$$ ", 3, 24},
      {"$$ a\n$$ b", 5, npos},  // the last line's newline is before `from`
      {"$$ a\n$$ b\n$$ ", 5, 10},
      {"$$ x\n", 3, npos},  // Enter, no prompt yet
  };
  for (const Case& c : cases) EXPECT_EQ(promptAfterEnter(c.out, c.from), c.want) << escaped(c.out);
}

}  // namespace
}  // namespace mavok::test
