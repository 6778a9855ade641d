// Brace arithmetic: grouping, the arithmetic of each operator, "%g" results,
// and the evaluation stack, emptied at the start of every line.
#include <gtest/gtest.h>

#include <string>

#include "common/messages.hpp"
#include "lang/arith.hpp"
#include "lang_testkit.hpp"
#include "support/capture.hpp"
#include "vars/vars.hpp"

namespace mavok::test {
namespace {

bool isNan(const std::string& s) { return s == "nan" || s == "-nan"; }

class Arith : public LangTest {
 protected:
  // The text `echo { expr }` prints for the expression, newline dropped.
  std::string value(const std::string& expr) {
    std::string out, err;
    runApart("echo { " + expr + " }", out, err);
    EXPECT_EQ(err, "") << expr;
    EXPECT_EQ(rc_, 0) << expr;
    return out.empty() ? "<nothing>" : out.substr(0, out.size() - 1);
  }
  void expectValues(std::initializer_list<std::pair<const char*, const char*>> cases) {
    const int before = sp;
    for (const auto& [expr, result] : cases) EXPECT_EQ(value(expr), result) << expr;
    EXPECT_EQ(sp, before) << "a complete expression leaves the stack as it was";
  }
};

TEST_F(Arith, ResultsAreFormattedWithPercentG) {
  expectValues({
      {"2 * 3", "6"},
      {"7 / 2", "3.5"},
      {"1 / 3", "0.333333"},
      {"123456", "123456"},
      {"1000000", "1e+06"},
      {"1234567", "1.23457e+06"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"- 0", "-0"},
      {"1 / 0", "inf"},
      {"- 1 / 0", "-inf"},
      {"1e3", "1000"},
  });
  // Not-a-number reads as "%g" writes it; glibc gives the sign of the NaN.
  for (const char* expr : {"0 ^ 0", "- 2 ^ 2", "7 % 0", "1 / 0 - 1 / 0"})
    EXPECT_TRUE(isNan(value(expr))) << expr;
}

TEST_F(Arith, PrecedenceAndAssociativity) {
  expectValues({
      {"1 + 2 * 3", "7"},
      {"( 1 + 2 ) * 3", "9"},
      {"10 - 2 - 3", "5"},
      {"100 / 10 / 5", "2"},
      {"2 ^ 3 ^ 2", "64"},  // (2 ^ 3) ^ 2
      {"2 ^ 2 * 3", "12"},
      {"3 * 2 ^ 2", "12"},
      {"7 % 4 * 2", "6"},
      {"2 * 7 % 4", "2"},
      {"1 - 2 * 3 ^ 2 + 4", "-13"},
      {"- 2 * 3", "-6"},  // prefix minus applies to 2 alone
      {"1 - - 2", "3"},
      {"- - 2", "2"},
      {"sin 0", "0"},
      {"cos 0", "1"},
      {"sin 1 + 1", "1.84147"},  // (sin 1) + 1
      {"- cos 0", "-1"},
      {"cos - 0", "1"},
  });
}

// Power is exp(log(left) * right): no negative base, whatever the exponent.
TEST_F(Arith, PowerAndRemainder) {
  expectValues({
      {"2 ^ 10", "1024"},
      {"2 ^ 0.5", "1.41421"},
      {"2 ^ - 1", "0.5"},
      {"0 ^ 2", "0"},
      {"0 ^ - 1", "inf"},
      {"- 7 % 3", "-1"},  // the sign of the left operand
      {"7 % - 3", "1"},
      {"7.5 % 2", "1.5"},
  });
  for (const char* expr : {"- 2 ^ 2", "-2 ^ 2", "- 8 ^ 3", "( - 1 ) ^ 0"})
    EXPECT_TRUE(isNan(value(expr))) << expr;
}

TEST_F(Arith, NumbersAreReadWithStrtod) {
  setvar("x", "4");
  const std::string stray = text(msg::kStrayChars);
  const struct {
    const char* line;
    std::string happens;
  } cases[] = {
      {"echo { abc }", stray + "0\n"},
      {"echo { 2x * 3 }", stray + "6\n"},
      {"echo { 1+2 }", stray + "1\n"},
      // "(1" and "2)" are words: 0 and 2.
      {"echo { (1 + 2) * 3 }", stray + stray + "6\n"},
      {"echo { $x * 2 }", "8\n"},
      {"echo { $nosuch + 1 }", "1\n"},  // an empty text is 0, with no message
      {"echo { 0x10 }", "16\n"},
      // The number is converted as soon as its word is scanned, before the
      // scanner looks further; after the "[" echo does not run.
      {"echo { 1x [ }", stray + unknown('[')},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.happens) << c.line;
}

TEST_F(Arith, PushAndPopAtTheBounds) {
  sp = 0;
  std::string out, err;
  {
    Capture capture(false);
    EXPECT_EQ(pop(), 0.0);
    for (int i = 0; i < kStackSize; ++i) push(i);
    push(-1);  // dropped
    EXPECT_EQ(sp, kStackSize);
    EXPECT_EQ(pop(), kStackSize - 1);
    out = capture.out();
    err = capture.err();
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, text(msg::kStackEmpty) + text(msg::kStackOverflow));
}

// An expression cut short by a syntax error leaves on the stack what it
// pushed and did not consume. The next line starts on an empty stack, so
// however many such lines came before, an expression computes what was
// typed, without a message.
TEST_F(Arith, AbandonedExpressionsLeaveNothingForTheNextLine) {
  for (const char* abandoned :
       {"echo { 9 9 }", "echo { 1 + }", "echo { 1 + 2", "echo { 2 * 3 4 }", "echo { 5 ) }"}) {
    for (int i = 0; i < kStackSize; ++i) ASSERT_EQ(run(abandoned), kParseErr) << abandoned;
    EXPECT_EQ(run("echo { 2 }"), "2\n") << "after a hundred of " << abandoned;
    EXPECT_EQ(run("echo { 1 + 2 } { 10 - 4 }"), "3 6\n") << "after " << abandoned;
    EXPECT_EQ(sp, 0);
  }
  // Even a stack filled to the brim.
  for (int i = 0; i < kStackSize; ++i) push(9);
  EXPECT_EQ(run("echo { 2 }"), "2\n");
}

// Within a line the stack behaves as before: a line that needs more than
// its hundred values still gets the overflow message and computes with what
// it holds.
TEST_F(Arith, ALineCanStillOverflowTheStack) {
  std::string deep = "echo {";
  for (int i = 0; i < kStackSize; ++i) deep += " 1 + (";
  deep += " 1";
  for (int i = 0; i < kStackSize; ++i) deep += " )";
  deep += " }";
  // The 101st one is refused; the hundred additions then find one value too
  // few, and the last takes 0 from the empty stack.
  EXPECT_EQ(run(deep),
            text(msg::kStackOverflow) + text(msg::kStackEmpty) + std::to_string(kStackSize) + "\n");
  EXPECT_EQ(run("echo { 2 }"), "2\n");
}

}  // namespace
}  // namespace mavok::test
