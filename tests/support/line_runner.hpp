// Lines typed at the shell's prompt in a pseudo-terminal, each waited for
// until the next prompt: the tests, the transcript tool and the benchmark
// all find that prompt by the one rule of promptAfterEnter.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "support/pty.hpp"

namespace mavok::test {

inline constexpr std::string_view kPrompt = "$$ ";

// Where the prompt that follows a line's Enter begins in `out`, looking from
// `from` (where the line's keys began to show): the editor repaints the line
// as it is typed, and a repaint holds the typed text, which may hold the
// prompt's text too, but never a newline; so only a prompt after the newline
// of the Enter counts. npos while there is none.
std::size_t promptAfterEnter(std::string_view out, std::size_t from,
                             std::string_view prompt = kPrompt);

// One line's keys and what came back, as places in the Pty's output.
struct Answer {
  bool ok = false;         // the prompt came, before the deadline and the end
  std::size_t keys = 0;    // where the line's keys began to show
  std::size_t said = 0;    // after the Enter's newline: what the line wrote
  std::size_t prompt = 0;  // where the next prompt begins
  std::size_t end = 0;     // just after it
};

// Types `keys` one byte at a time, each once the program has read the one
// before: every key comes in a read of its own, as keys typed by hand do. For
// keys the program reads itself; false when one is not read by the deadline.
bool typeKeyByKey(Pty& pty, std::string_view keys, Clock::time_point deadline);

class LineRunner {
 public:
  // How the keys of a line are cut into writes, as they come from a
  // keyboard or a paste: the length of the next write, out of what is left.
  using Pieces = std::function<std::size_t(std::string_view left)>;
  static std::size_t whole(std::string_view left) { return left.size(); }
  // The keys in one write, then the Enter in another.
  static std::size_t thenEnter(std::string_view left) {
    return left.size() > 1 ? left.size() - 1 : left.size();
  }

  explicit LineRunner(Pty& pty, std::string prompt = std::string(kPrompt));

  // Waits for the first prompt at or after `from`, which no Enter precedes.
  Answer firstPrompt(Clock::time_point deadline, std::size_t from = 0);
  // Types `keys` and Enter in the pieces `pieces` cuts, and waits for the
  // prompt that follows. The keys show from `from` on; npos: from the end
  // of what has been read.
  Answer line(std::string_view keys, Clock::time_point deadline, const Pieces& pieces = whole,
              std::size_t from = std::string_view::npos);
  // The same with every key, the Enter too, in a read of its own
  // (typeKeyByKey).
  Answer lineKeyByKey(std::string_view keys, Clock::time_point deadline,
                      std::size_t from = std::string_view::npos);
  // Waits until the shell waits for a key, then takes in all it wrote: what
  // the output holds afterwards does not depend on how fast the reads were.
  bool settle(Clock::time_point deadline);

  // What the line wrote between its Enter and the next prompt.
  std::string_view said(const Answer& a) const;
  const std::string& prompt() const { return prompt_; }

 private:
  Answer await(std::size_t keys, Clock::time_point deadline, bool afterEnter);
  Pty& pty_;
  std::string prompt_;
  std::string typed_;
};

}  // namespace mavok::test
