// One line as the command loop runs it.
//
// The session, the tests, the fuzz target and the benchmark all run their
// lines through here, so what they exercise is what the user gets.
#pragma once

#include <cstdio>
#include <string_view>

#include "common/unique_fd.hpp"

namespace mavok {

// Runs the line that `in` holds, to its end, as yyin: the last line's state
// cleared, then scanned, parsed and run. Returns yyparse's result.
int runline(std::FILE* in);

// The session's pipe, through which every line reaches the scanner. One for
// the whole session: its read end does not block and its write end stays
// open, so the scanner reads what a line put in and then finds nothing more,
// which is the end of that line.
class LinePipe {
 public:
  // On failure (no descriptor free) says why and ends the shell with 10.
  LinePipe();
  ~LinePipe();
  LinePipe(const LinePipe&) = delete;
  LinePipe& operator=(const LinePipe&) = delete;

  // Puts the line into the pipe and runs it. The pipe holds 64 KiB; a line
  // from the editor is at most 127 bytes and goes in whole in one write,
  // since the last line's scan left the pipe empty. A line that runs short
  // of memory is abandoned with a message (result 1).
  int run(std::string_view line);

 private:
  std::FILE* in_ = nullptr;
  UniqueFd write_;
};

}  // namespace mavok
