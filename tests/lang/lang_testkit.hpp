// Running command lines through the scanner and parser the way the command
// loop does, with the world outside the parser replaced by stand-ins.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "lang/effects.hpp"
#include "support/messages_text.hpp"
#include "support/temp_dir.hpp"

namespace mavok::test {

// The line as yyin, open while this lives: a pipe holding the line, its
// write end closed, for a scan of its own.
class LineInput {
 public:
  explicit LineInput(std::string_view line);
  ~LineInput();
  LineInput(const LineInput&) = delete;
  LineInput& operator=(const LineInput&) = delete;
};

// One line as the command loop runs it, through a pipe like the session's.
// Returns yyparse's result, or 0 when the line ended the session.
int parseLine(std::string_view line);

// The stand-ins write a mark into the output stream for every effect, so a
// test sees effects, output and messages in the order they happened:
//   <end CODE>          the session was ended; the parse stops there
//   <cd PATH>           a directory change was asked for (and then made)
//   <run NAME ARG... &> an external command was launched (" &": background)
void installStandIns();

// A line and what running it is to make happen.
struct LineCase {
  const char* line;
  std::string happens;  // output, messages and effect marks, in order
  int rc;
};

// A clean stage for each test: the working directory is a fresh temporary
// directory with a subdirectory "home" that HOME names, the variable table
// holds the three start-up variables, and whatever the test does to the
// working directory, the environment's HOME and CWD, the variable table, the
// effects and the line's state is undone afterwards.
class LangTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the line; returns everything written, output, messages and marks
  // merged in order. yyparse's result is left in rc_.
  std::string run(std::string_view line);
  // Runs the line with output and messages kept apart.
  void runApart(std::string_view line, std::string& out, std::string& err);
  // Runs the case's line in the test's folder and checks all it made happen.
  void check(const LineCase& c);

  TempDir dir_;
  std::string home_;
  int rc_ = -1;

 private:
  int savedCwd_ = -1;
  // The environment entries the built-ins change, as the test found them.
  static constexpr std::array<const char*, 4> kKeptVars{"HOME", "CWD", "PWD", "OLDPWD"};
  std::array<std::optional<std::string>, kKeptVars.size()> savedVars_{};
  Effects savedEffects_{};
};

}  // namespace mavok::test
