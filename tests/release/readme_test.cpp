// The README's tour and the manual page's EXAMPLES, typed into the shell:
// every line of them holds.
//
// The tour is the README's fenced block whose lines start with the prompt:
// each "$$ " line is typed, and the lines up to the next one are what the
// shell answers, its Russian messages as a KOI8-R terminal shows them. The
// tour was typed by a user whose home directory is /home/ann; the test puts
// the home directory of its own user in its place. The examples are the
// block of EXAMPLES as man shows it, read the same way.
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

// Types the steps one by one and compares what the shell answers.
void typeInto(const std::vector<Step>& steps) {
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);

  PtyShell sh;
  sh.waitPrompt();
  for (const Step& step : steps) {
    const std::string expected = replaced(step.expected, "/home/ann", pw->pw_dir);
    if (step.line == "exit") {
      EXPECT_EQ(&step, &steps.back()) << "the session goes on after exit";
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

TEST(Readme, TheTourHoldsLineByLine) {
  const std::vector<Step> steps = tour(readFile(MAVOK_SOURCE_DIR "/README.md"));
  ASSERT_GE(steps.size(), 10U) << "no tour found in README.md";
  typeInto(steps);
}

// The session of EXAMPLES, rendered as on a UTF-8 terminal wide enough for
// no line to wrap: its lines indented as far as its first prompt.
TEST(ManualPage, TheExamplesHoldLineByLine) {
  if (!onPath("man")) GTEST_SKIP() << "man (man-db) is not installed";
  // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the directory and file name are one path
  const Ran page = runCommand({"man", "-l", "-P", "cat", MAVOK_SOURCE_DIR "/doc/mavok.1"},
                              {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "200"}});
  ASSERT_EQ(page.status, 0) << page.err;
  const std::size_t at = page.out.find("\nEXAMPLES\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(page.out.substr(at + 10));
  std::vector<Step> steps;
  std::string indent;
  for (std::string l; std::getline(in, l);) {
    if (indent.empty()) {
      const std::size_t prompt = l.find("$$ ");
      if (prompt == std::string::npos || l.find_first_not_of(' ') != prompt) continue;
      indent = l.substr(0, prompt);
    }
    if (l.rfind(indent, 0) != 0 || l.size() == indent.size()) break;
    l.erase(0, indent.size());
    if (l.rfind("$$ ", 0) == 0) steps.push_back({l.substr(3), ""});
    else steps.back().expected += l + "\n";
  }
  ASSERT_GE(steps.size(), 5U) << "no session found in EXAMPLES:\n" << page.out.substr(at);
  typeInto(steps);
}

}  // namespace
}  // namespace mavok::test
