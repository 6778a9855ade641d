// The writers of the shell's messages. The texts are in catalog.hpp, included
// here so that a caller needs only this header.
//
// Two writers put a message out, each in one write where it fits, so that no
// other process's output can split it: sayTo straight to a descriptor, for a
// place where no stream may be touched, and say through the buffered streams,
// for everything else.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/catalog.hpp"
#include "common/io.hpp"
#include "common/text.hpp"

namespace mavok::msg {

namespace detail {

// Puts a message together in `buf`. Returns its length, or 0 when it does not
// fit. Plain copying.
template <std::size_t N>
std::size_t compose(char (&buf)[N], std::string_view head, std::string_view arg,
                    std::string_view tail) noexcept {
  if (head.size() + arg.size() + tail.size() > N) return 0;
  std::size_t n = 0;
  for (std::string_view part : {head, arg, tail}) n += part.copy(buf + n, part.size());
  return n;
}

// Hands the message to `emit` put together, or part by part when it is too
// long for that. Plain copying: as safe as `emit` is.
template <typename Emit>
void pieces(Message text, std::string_view arg, Emit emit) {
  char line[512];
  if (const std::size_t n = compose(line, text.head(), arg, text.tail())) {
    emit(std::string_view{line, n});
    return;
  }
  for (std::string_view part : {text.head(), arg, text.tail()}) emit(part);
}

}  // namespace detail

// Writes a message straight to a descriptor, with its argument in place.
// Async-signal-safe, and touches no stream: the child of a launch, a copy of
// the shell whose buffers may hold anything, writes its messages with it.
inline void sayTo(int fd, Message text, std::string_view arg = {}) noexcept {
  detail::pieces(text, arg, [fd](std::string_view part) { io::writeAll(fd, part); });
}

// Writes a message through a stream, with its argument in place. What the
// commands wrote before it leaves first and the message leaves at once, so
// the two streams interleave on the terminal in the order they were written.
// The farewell goes to standard output: a failure to write it is noted as a
// command's output would be.
inline void say(std::FILE* to, Message text, std::string_view arg = {}) {
  const bool toOutput = to == static_cast<std::FILE*>(io::out);
  if (to == static_cast<std::FILE*>(io::err)) ++io::diagnostics;
  io::flush();
  detail::pieces(text, arg, [&](std::string_view part) {
    if (toOutput) io::put(part);
    else if (!part.empty())  // an empty view may hold no pointer, which fwrite must not get
      std::fwrite(part.data(), 1, part.size(), to);
  });
  if (toOutput) io::flush();
  else std::fflush(to);
}

namespace detail {

// The system's description of `error`. A plain read of the system's table.
inline std::string_view reasonOf(int error) noexcept {
  const char* reason = ::strerrordesc_np(error);
  return reason ? reason : "Unknown error";
}

// Hands `emit` the message with the description of `error` and a newline
// after its text, put together where it fits. Plain copying.
template <typename Emit>
void withReason(Message text, std::string_view arg, int error, Emit emit) noexcept {
  const std::string_view why = reasonOf(error);
  char line[512];
  std::size_t n = compose(line, text.head(), arg, text.tail());
  if (n != 0 && n + why.size() + 1 <= sizeof line) {
    n += why.copy(line + n, why.size());
    line[n++] = '\n';
    emit(std::string_view{line, n});
    return;
  }
  for (std::string_view part : {text.head(), arg, text.tail(), why, std::string_view("\n")})
    emit(part);
}

}  // namespace detail

// A message whose text ends where the system's description of `error` and
// a newline follow ("mavok: Не могу открыть `f`: No such file or
// directory"), straight to a descriptor. Async-signal-safe: the description
// is a plain read of the system's table.
inline void sayWithReasonTo(int fd, Message text, std::string_view arg, int error) noexcept {
  detail::withReason(text, arg, error, [fd](std::string_view part) { io::writeAll(fd, part); });
}

// Writes a message whose text ends where the system's description of an
// error follows, `reason` and a newline after it, in one piece.
inline void sayBecause(std::FILE* to, Message text, std::string_view arg, std::string_view reason) {
  std::string whole;
  for (std::string_view part : {text.head(), arg, text.tail(), reason, std::string_view{"\n"}})
    whole += part;
  if (to == static_cast<std::FILE*>(io::err)) ++io::diagnostics;
  io::flush();
  std::fwrite(whole.data(), 1, whole.size(), to);
  std::fflush(to);
}

// The same with the system's description of `error` as the reason.
inline void sayWithReason(std::FILE* to, Message text, std::string_view arg, int error) {
  sayBecause(to, text, arg, detail::reasonOf(error));
}

// Puts a text into standard output's buffer, with its argument in place, as a
// command's output; it leaves at the next flush.
inline void put(Message text, std::string_view arg = {}) {
  io::put(text.head());
  io::put(arg);
  io::put(text.tail());
}

// Ends a command's output: sends it, and when it could not be written, says
// so once with the system's description of the error.
inline void sendOutput() {
  io::flush();
  if (const int e = io::takeFailure()) say(io::err, kSystemError, std::strerror(e));
}

}  // namespace mavok::msg
