// The streams the shell's commands and diagnostics go to, the one way a
// command's output is written, and the one write past the streams.
//
// They are the standard streams; unit tests point them elsewhere (one stream
// for both, where the order of output and diagnostics is what they check).
// Standard output is fully buffered: what a command writes leaves when the
// command is done (sendOutput in messages.hpp), before a message on standard
// error, before a launch and before the editor waits for a key.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

namespace mavok::io {

// A stream that is one of the standard streams until a test points it
// elsewhere. stdout is no constant, so a plain pointer initialised with it
// would be set by a static constructor at every start.
class Stream {
 public:
  enum Standard { kOut, kErr };
  constexpr explicit Stream(Standard which) : which_(which) {}
  Stream& operator=(std::FILE* to) {
    to_ = to;
    return *this;
  }
  operator std::FILE*() const { return to_ ? to_ : which_ == kOut ? stdout : stderr; }

 private:
  std::FILE* to_ = nullptr;
  Standard which_;
};

inline constinit Stream out{Stream::kOut};
inline constinit Stream err{Stream::kErr};

// The error number of the first write of output that failed and has not been
// reported yet; 0 when every write went through.
inline constinit int failure = 0;
// Whether a command has put output since the last flush. The editor's paint
// shares the buffer; a flush that fails with nothing of a command's in it is
// no command's failure to report.
inline constinit bool pending = false;

// How many diagnostics the shell has written: a built-in that adds none
// succeeded.
inline constinit unsigned long diagnostics = 0;

inline void note(bool written) {
  if (!written && failure == 0) failure = errno;
}

// A command's output, into the buffer of `out`.
inline void put(std::string_view text) {
  if (text.empty()) return;
  pending = true;
  note(std::fwrite(text.data(), 1, text.size(), out) == text.size());
}
inline void put(char c) {
  pending = true;
  note(std::fputc(c, out) != EOF);
}

// Sends what `out` holds. A failed write drops what it held, so the next
// command starts on an empty buffer.
inline void flush() {
  const bool commands = std::exchange(pending, false);
  const bool sent = std::fflush(out) == 0;
  if (commands) note(sent);
}

// Empties every stream of the shell's before a child is made: what they hold
// would otherwise go out twice, from the child's copy as well, or after the
// program's own output.
inline void flushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(out);
  std::fflush(err);
}

// The failure noted since the last call, or 0; the note is cleared.
inline int takeFailure() { return std::exchange(failure, 0); }

// Writes all of `text` to a descriptor, past the streams, going on after a
// signal; what cannot be written is dropped, as on a stream. Async-signal-safe.
inline void writeAll(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t w = ::write(fd, text.data(), text.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(w));
  }
}

}  // namespace mavok::io
