// The variable table and the commands on it: order after set and unset, the
// fall-back to the environment, and what `setenv` exports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.hpp"
#include "failing_new.hpp"
#include "lang_testkit.hpp"
#include "support/capture.hpp"
#include "support/startup_listing.hpp"
#include "vars/vars.hpp"

extern char** environ;

namespace mavok::test {
namespace {

class Vars : public LangTest {
 protected:
  std::string start() { return startupListing(home_); }
  std::string environment() {
    std::string all;
    for (char** e = environ; *e; ++e) all += std::string(*e) + "\n";
    return all;
  }
  bool inEnvironment(const std::string& entry) {
    for (char** e = environ; *e; ++e)
      if (entry == *e) return true;
    return false;
  }
};

TEST_F(Vars, AFreshTableListsTheStartUpVariables) {
  EXPECT_EQ(run("set"), start());
  EXPECT_EQ(nvars(), 3);
}

TEST_F(Vars, ListingOrderAfterSetAndUnset) {
  const auto [h, p, s] = startupLines(home_);
  const struct {
    std::vector<const char*> lines;
    std::string listing;
  } cases[] = {
      {{"set a = 1"}, h + p + s + "a=1\n"},
      {{"set a = 1", "set home = x"}, "home=x\n" + p + s + "a=1\n"},
      // The last entry fills the gap.
      {{"set a = 1", "unset home"}, "a=1\n" + p + s},
      {{"set a = 1", "unset a"}, h + p + s},
      {{"set a = 1", "unset path", "unset a", "set b = 2"}, h + s + "b=2\n"},
      {{"unset nosuch", "unset HOME"}, h + p + s},
      // An emptied table starts afresh.
      {{"unset home", "unset path", "unset status"}, ""},
      {{"unset status", "unset path", "unset home", "set b = 2"}, "b=2\n"},
  };
  for (const auto& c : cases) {
    vars.clear();
    initvars(home_);
    std::string said;
    for (const char* line : c.lines) said += run(line);
    EXPECT_EQ(said, "") << c.lines.back();
    EXPECT_EQ(run("set"), c.listing) << c.lines.back();
  }
  EXPECT_STREQ(std::getenv("HOME"), home_.c_str()) << "unset never touches the environment";
}

TEST_F(Vars, WhatSetStores) {
  const struct {
    const char* line;
    std::string happens;
    std::string added;  // the listing's lines after the start-up variables
  } cases[] = {
      {"set a = \"x y\"", "", "a=x y\n"},
      {"set x = { 1 / 3 }", "", "x=0.333333\n"},
      {"set { 2 * 3 } = { 1 + 1 }", "", "6=2\n"},
      {"set \"a b\" = x", "", "a b=x\n"},
      {"set $nosuch = x", "", "=x\n"},
      {"set \"a=b\" = c", "", "a=b=c\n"},
      {"set k = \"exit\"", "", "k=exit\n"},
      // A keyword is no word: nothing is set.
      {"set k = exit", kParseErr, ""},
      // The command runs as soon as it is complete; the error comes after.
      {"set a = b c", kParseErr, "a=b\n"},
      {"set a=b", kParseErr, ""},
      {"set a = ", kParseErr, ""},
  };
  for (const auto& c : cases) {
    vars.clear();
    initvars(home_);
    EXPECT_EQ(run(c.line), c.happens) << c.line;
    EXPECT_EQ(run("set"), start() + c.added) << c.line;
  }
}

TEST_F(Vars, AQuotedKeywordIsAWordAndStaysOne) {
  EXPECT_EQ(run("set k = \"exit\""), "");
  EXPECT_EQ(run("$k"), "<run exit>");
}

TEST_F(Vars, FindvarFallsBackToTheEnvironment) {
  char noEq[] = "MAVOK_T";
  char withEq[] = "MAVOK_T=a=b";
  char shadowed[] = "home=env";
  char* fake[] = {noEq, withEq, shadowed, nullptr};
  char** saved = environ;
  environ = fake;
  const std::string split(findvar("MAVOK_T"));  // skips the entry without '='
  const std::string hidden(findvar("home"));
  const std::string none(findvar("MAVOK_T=a"));
  environ = saved;
  EXPECT_EQ(split, "a=b");
  EXPECT_EQ(hidden, home_);
  EXPECT_EQ(none, "");
  EXPECT_EQ(findvar("HOME"), home_) << "names are case-sensitive";
  EXPECT_EQ(findvar("nosuch"), "");
}

// A shell variable HOME hides the environment's for substitution only.
TEST_F(Vars, AShellHomeShadowsTheEnvironmentsForWordsOnly) {
  ASSERT_EQ(run("set HOME = /tmp"), "");
  EXPECT_EQ(run("echo $HOME"), "/tmp\n");
  EXPECT_THAT(run("getenv"), ::testing::HasSubstr("\nHOME=" + home_ + "\n"));
  EXPECT_EQ(run("cd"), "<cd " + home_ + ">");
}

TEST_F(Vars, GetenvListsTheEnvironmentInItsOrder) {
  EXPECT_EQ(run("getenv"), environment());
  EXPECT_EQ(run("getenv x"), environment() + kParseErr);
}

TEST_F(Vars, SetenvExportsWhatFindvarFinds) {
  ::setenv("MAVOK_E", "from-env", 1);
  ASSERT_EQ(run("set MAVOK_S = from-shell"), "");
  const struct {
    const char* line;
    std::string happens;
    std::string entry;
  } cases[] = {
      {"setenv home", "", "home=" + home_},        {"setenv MAVOK_S", "", "MAVOK_S=from-shell"},
      {"setenv MAVOK_E", "", "MAVOK_E=from-env"},  {"setenv MAVOK_NONE", "", "MAVOK_NONE="},
      {"setenv MAVOK_X y", kParseErr, "MAVOK_X="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.line), c.happens) << c.line;
    EXPECT_TRUE(inEnvironment(c.entry)) << c.line;
    EXPECT_THAT(run("getenv"), ::testing::HasSubstr(c.entry + "\n")) << c.line;
  }
  // Names the environment refuses change nothing, and say nothing.
  const std::string before = environment();
  EXPECT_EQ(run("setenv $nosuch"), "");
  EXPECT_EQ(run("setenv a=b"), "");
  EXPECT_EQ(environment(), before);
  for (const char* name : {"home", "MAVOK_S", "MAVOK_E", "MAVOK_NONE", "MAVOK_X"}) ::unsetenv(name);
}

// The table stays as it was when a copy cannot be had.
TEST_F(Vars, MemoryFailureLeavesTheTableAsItWas) {
  setvar("a", "old");
  const std::string before = run("set");
  // Too long to be kept inside the string itself: the copy must allocate.
  const std::string value(100, 'v');
  for (const char* name : {"a", "new"}) {
    std::string out, err;
    {
      Capture capture(false);
      allocationFails = true;
      setvar(name, value);
      allocationFails = false;
      out = capture.out();
      err = capture.err();
    }
    EXPECT_EQ(out, "") << name;
    EXPECT_EQ(err, text(msg::kNoMemory)) << name;
    EXPECT_EQ(run("set"), before) << name;
  }
}

}  // namespace
}  // namespace mavok::test
