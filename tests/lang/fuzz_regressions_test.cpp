// Lines the fuzz target (fuzz/) once broke, run through the parser the way
// the command loop runs them. Most of these faults only show under the
// sanitizer build, which is where they must keep passing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/arith.hpp"
#include "lang/parser.hpp"
#include "lang/scanner.hpp"
#include "support/capture.hpp"
#include "vars/vars.hpp"

namespace mavok {
namespace {

class FuzzRegression : public ::testing::Test {
 protected:
  void SetUp() override {
    vars.clear();
    initvars("/home/u");
    sp = 0;
  }
  void TearDown() override {
    clearargs();
    vars.clear();
  }

  // One line, as the command loop hands it over; merged output and messages.
  std::string run(std::string line) {
    test::Capture capture;
    clearargs();
    yyin = ::fmemopen(line.data(), line.size(), "r");
    EXPECT_NE(yyin, nullptr);
    if (!yyin) return {};
    yyparse();
    std::fclose(yyin);
    yyin = nullptr;
    return capture.out();
  }
};

std::string concat(std::string_view a, std::string_view b = {}) {
  return std::string(a).append(b);
}

// A pass whose value or rest is empty once copied from a view without
// storage (memcpy with a null source: undefined even for zero bytes).
TEST_F(FuzzRegression, SubstitutionWithEmptyPartsOfAPass) {
  const struct {
    const char* line;
    std::string output;
  } cases[] = {
      {"echo $home", "/home/u\n"},                  // nothing after the name
      {"echo a$(nosuch)b $nosuch", "ab \n"},       // a value found nowhere
      {"echo $(nosuch", concat(msg::kNoClosingParen.all(), "\n")},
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
