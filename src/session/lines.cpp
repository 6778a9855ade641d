#include "session/lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/charset.hpp"
#include "common/letters.hpp"
#include "common/limits.hpp"
#include "editor/editor.hpp"

namespace mavok {

namespace {

// Bytes read at once from a descriptor that may run ahead of the line.
constexpr std::size_t kReadChunk = 4096;
// Bytes of a line kept: those of the longest line that runs.
constexpr auto kKeptMax = static_cast<std::size_t>(kMaxLineBytes);

// Characters of a line's bytes past those it keeps, which come piece by
// piece: a byte that goes on a UTF-8 character is none of its own.
std::size_t charactersPast(std::string_view bytes) {
  if (msg::charset != msg::Charset::kUtf8) return bytes.size();
  std::size_t n = 0;
  for (const char c : bytes) n += !letters::isContinuation(static_cast<unsigned char>(c));
  return n;
}

}  // namespace

SourceLine EditorLines::next() {
  const char* line = getcmd();
  if (!line) return {};
  return {SourceLine::kText, line};
}

TextLines::TextLines(std::string_view text) : have_(text) {}

TextLines::TextLines(int fd, Reading reading) : fd_(fd), reading_(reading) {
  seekable_ = reading == kShared && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

bool TextLines::fill() {
  if (fd_ < 0) return false;
  // One byte where no read may go past the newline and none can be given back.
  const std::size_t want = reading_ == kShared && !seekable_ ? 1 : kReadChunk;
  buffer_.resize(want);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), want);
    if (n > 0) {
      have_ = std::string_view(buffer_.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // Standard input may have been left non-blocking by whoever had it.
    if (errno == EAGAIN) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    error_ = errno;
    return false;
  }
}

SourceLine TextLines::nextLine() {
  line_.clear();
  std::size_t past = 0;  // characters not kept
  bool any = false;
  // Only the first line of a file is looked at for a NUL byte.
  const bool judged = first_ && reading_ == kFile && fd_ >= 0;
  bool nul = false;
  for (;;) {
    if (have_.empty() && !fill()) break;
    any = true;
    const std::size_t end = have_.find('\n');
    const std::string_view piece = have_.substr(0, end);
    // Past what a line that runs can hold, it is only counted.
    const std::size_t kept = std::min(piece.size(), kKeptMax - line_.size());
    line_ += piece.substr(0, kept);
    past += charactersPast(piece.substr(kept));
    nul = nul || (judged && piece.find('\0') != std::string_view::npos);
    have_.remove_prefix(end == std::string_view::npos ? have_.size() : end + 1);
    if (end != std::string_view::npos) break;
  }
  // What was read past the line goes back to the descriptor.
  if (seekable_ && !have_.empty()) {
    ::lseek(fd_, -static_cast<off_t>(have_.size()), SEEK_CUR);
    have_ = {};
  }
  if (error_) return {SourceLine::kFailed, {}, 0, error_};
  if (!any) return {};
  if (nul) return {SourceLine::kNotText};
  // A line has no more characters than bytes: only a longer one is counted,
  // as the editor counts them, one per letter of the locale's encoding and
  // one per other byte.
  if (line_.size() <= static_cast<std::size_t>(kMaxLine)) return {SourceLine::kText, line_};
  const std::size_t chars = characters(line_, msg::charset) + past;
  if (chars > static_cast<std::size_t>(kMaxLine)) return {SourceLine::kTooLong, line_, chars};
  return {SourceLine::kText, line_};
}

SourceLine TextLines::next() {
  SourceLine line = nextLine();
  const bool named = line.kind == SourceLine::kText || line.kind == SourceLine::kTooLong;
  if (std::exchange(first_, false) && named && line_.starts_with("#!")) line = nextLine();
  return line;
}

}  // namespace mavok
