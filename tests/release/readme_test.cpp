// The README's tour, typed into the shell: every line of it holds.
//
// The tour is the README's fenced block whose lines start with the prompt:
// each "$$ " line is typed, and the lines up to the next one are what the
// shell answers, its Russian messages as a KOI8-R terminal shows them. The
// tour was typed by a user whose home directory is /home/ann; the test puts
// the home directory of its own user in its place.
#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "release/run.hpp"
#include "support/pty_shell.hpp"

namespace mavok::test {
namespace {

struct Step {
  std::string line;      // as typed
  std::string expected;  // what the shell writes after it
};

std::vector<Step> tour(const std::string& readme) {
  std::istringstream in(readme);
  std::vector<Step> steps;
  bool fenced = false, found = false;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("```", 0) == 0) {
      if (fenced && found) break;
      fenced = !fenced;
      continue;
    }
    if (!fenced) continue;
    if (l.rfind("$$ ", 0) == 0) {
      found = true;
      steps.push_back({l.substr(3), ""});
    } else if (found) {
      steps.back().expected += l + "\n";
    } else {
      fenced = false;  // a block that is not the tour: skip to its end
      for (std::string rest; std::getline(in, rest) && rest.rfind("```", 0) != 0;) {
      }
    }
  }
  return steps;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(Readme, TheTourHoldsLineByLine) {
  const std::vector<Step> steps = tour(readFile(MAVOK_SOURCE_DIR "/README.md"));
  ASSERT_GE(steps.size(), 10U) << "no tour found in README.md";
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);

  PtyShell sh;
  sh.waitPrompt();
  for (const Step& step : steps) {
    const std::string expected = replaced(step.expected, "/home/ann", pw->pw_dir);
    if (step.line == "exit") {
      EXPECT_EQ(&step, &steps.back()) << "the tour goes on after exit";
      // No prompt follows: what the line wrote is what came after its Enter.
      const std::size_t mark = sh.output().size();
      sh.type("exit\n");
      EXPECT_EQ(sh.waitExit(), 0);
      const std::string after = sh.output().substr(mark);
      EXPECT_EQ(fromKoi8(after.substr(after.find('\n') + 1)), expected) << "$$ exit";
      return;
    }
    EXPECT_EQ(fromKoi8(sh.result(step.line)), expected) << "$$ " << step.line;
  }
}

}  // namespace
}  // namespace mavok::test
