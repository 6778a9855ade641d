/*
 * Types lines at a shell in a pseudo-terminal and finds where each answer lies in the output. Both
 * ways of typing a line note where its keys begin to show, send them with an Enter added, and
 * leave the waiting to await. Answers hold offsets, not pointers, so they stay right while the
 * output grows.
 */
#include "support/line_runner.hpp"

#include <unistd.h>

#include <algorithm>

#include "support/proc.hpp"

namespace mavok::test {

std::size_t promptAfterEnter(std::string_view out, std::size_t from, std::string_view prompt) {
  const std::size_t nl = out.find('\n', from);
  return nl == std::string_view::npos ? nl : out.find(prompt, nl + 1);
}

bool typeKeyByKey(Pty& pty, std::string_view keys, Clock::time_point deadline) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const long before = proc::bytesRead(pty.pid());
    // Counted before the key is sent: a count taken afterwards could already include the key, and
    // the loop below would wait for a read that never comes.
    if (before < 0 || !pty.type(keys.substr(i, 1))) return false;
    // A key takes the shell some tens of microseconds: a short poll, which
    // takes in what it writes, so that it never waits for room to write.
    for (long now; (now = proc::bytesRead(pty.pid())) <= before;) {
      // Gone: only the last key may have ended it.
      if (now < 0) return i + 1 == keys.size();
      if (Clock::now() >= deadline) return false;
      pty.readWritten();
      ::usleep(20);
    }
  }
  return true;
}

LineRunner::LineRunner(Pty& pty, std::string prompt) : pty_(pty), prompt_(std::move(prompt)) {}

Answer LineRunner::firstPrompt(Clock::time_point deadline, std::size_t from) {
  return await(from, deadline, false);
}

Answer LineRunner::line(std::string_view keys, Clock::time_point deadline, const Pieces& pieces,
                        std::size_t from) {
  if (from == std::string_view::npos) from = pty_.output().size();
  typed_.assign(keys).push_back('\n');
  for (std::string_view left = typed_; !left.empty();) {
    // At least one byte goes out even when `pieces` gives 0, so the loop always ends; a length
    // past the end is cut to what is left.
    const std::size_t n = std::min(left.size(), std::max<std::size_t>(pieces(left), 1));
    if (!pty_.type(left.substr(0, n))) return Answer{.keys = from};
    left.remove_prefix(n);
  }
  return await(from, deadline, true);
}

Answer LineRunner::lineKeyByKey(std::string_view keys, Clock::time_point deadline,
                                std::size_t from) {
  if (from == std::string_view::npos) from = pty_.output().size();
  typed_.assign(keys).push_back('\n');
  if (!typeKeyByKey(pty_, typed_, deadline)) return Answer{.keys = from};
  return await(from, deadline, true);
}

Answer LineRunner::await(std::size_t keys, Clock::time_point deadline, bool afterEnter) {
  auto where = [&](std::string_view out) {
    return afterEnter ? promptAfterEnter(out, keys, prompt_) : out.find(prompt_, keys);
  };
  Answer a{.keys = keys};
  if (!pty_.readUntil([&](std::string_view out) { return where(out) != std::string_view::npos; },
                      deadline))
    return a;
  const std::string_view out = pty_.output();
  a.ok = true;
  a.prompt = where(out);
  // For "$$ echo x\nx\n$$ " with keys at 3, the Enter's newline is at 9, so said is 10, prompt 12
  // and end 15.
  a.said = afterEnter ? out.find('\n', keys) + 1 : a.prompt;
  a.end = a.prompt + prompt_.size();
  return a;
}

bool LineRunner::settle(Clock::time_point deadline) {
  while (!proc::readingKeys(pty_.pid())) {
    if (Clock::now() >= deadline) return false;
    ::usleep(2000);
  }
  pty_.readWritten();
  return true;
}

// The view points into the Pty's output, so use or copy it before more is read.
std::string_view LineRunner::said(const Answer& a) const {
  if (!a.ok) return {};
  return std::string_view(pty_.output()).substr(a.said, a.prompt - a.said);
}

}  // namespace mavok::test
