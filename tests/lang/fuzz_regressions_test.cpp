// Lines the fuzz target (fuzz/) once broke, run through the parser the way
// the command loop runs them. Most of these faults only show under the
// sanitizer build, which is where they must keep passing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/messages.hpp"
#include "lang_testkit.hpp"
#include "vars/vars.hpp"

namespace mavok {
namespace {

using FuzzRegression = test::LangTest;
using test::text;

// A pass whose value or rest is empty once copied from a view without
// storage (memcpy with a null source: undefined even for zero bytes).
TEST_F(FuzzRegression, SubstitutionWithEmptyPartsOfAPass) {
  const struct {
    const char* line;
    std::string output;
  } cases[] = {
      {"echo $home", home_ + "\n"},           // nothing after the name
      {"echo a$(nosuch)b $nosuch", "ab \n"},  // a value found nowhere
      {"echo $(nosuch", text(msg::kNoClosingParen) + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.output) << c.line;
}

// A NUL inside a quoted word (no typed line holds one, a piped one may):
// every action reads the word up to it, unset and setenv as the others do.
TEST_F(FuzzRegression, AWordEndsAtAnEmbeddedNul) {
  ::setenv("MV", "keep", 1);
  setvar("sv", "1");
  EXPECT_EQ(run(std::string("setenv \"MV\0z\"", 13)), "");
  EXPECT_STREQ(::getenv("MV"), "keep");
  EXPECT_EQ(run(std::string("unset \"sv\0z\"", 12)), "");
  EXPECT_EQ(findvar("sv"), "");
  EXPECT_EQ(run(std::string("echo \"a\0b\"", 10)), "a\n");
  ::unsetenv("MV");
}

}  // namespace
}  // namespace mavok
