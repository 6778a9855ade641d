// A line that runs short of memory while it is scanned is abandoned with a
// message, whole: none of its commands runs, and nothing of it is left over
// for the next line.
#include <gtest/gtest.h>

#include <string>

#include "common/messages.hpp"
#include "failing_new.hpp"
#include "lang_testkit.hpp"
#include "support/capture.hpp"

namespace mavok::test {
namespace {

class LineMemory : public LangTest {};

TEST_F(LineMemory, AnAbandonedLineLeavesNothingBehind) {
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      // Short enough to need no storage of its own but for the value.
      {"a substituted word", "echo $(home)"},
      {"the line's text", "echo " + std::string(100, 'w')},
      // The first read's part cannot be kept; the rest is still in the pipe.
      {"a line longer than one read", "echo " + std::string(1000, 'w')},
  };
  const std::string listing = run("set");
  for (const auto& c : cases) {
    std::string happened;
    {
      Capture capture;
      allocationFails = true;
      rc_ = parseLine(c.line);
      allocationFails = false;
      happened = capture.out();
    }
    EXPECT_EQ(happened, text(msg::kNoMemory)) << c.what;
    EXPECT_EQ(rc_, 1) << c.what;
    EXPECT_EQ(run("echo next"), "next\n") << c.what;
    EXPECT_EQ(run("set"), listing) << c.what;
  }
}

}  // namespace
}  // namespace mavok::test
