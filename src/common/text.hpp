// A message text as the catalog keeps it and the writers take it.
//
// A text is written in UTF-8 in the source, for the reader; the bytes that
// reach the terminal are made from it at compile time. At most one "%s" or
// "%c" marks where the message's argument goes: a writer puts the argument
// between the text's head and tail.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/koi8.hpp"

namespace mavok::msg {

// A text in KOI8-R.
template <std::size_t N>
struct Text {
  std::array<char, N> data{};
  std::size_t size = 0;
  std::size_t hole = N;  // N: no argument

  consteval Text(const char (&utf8)[N]) {
    for (std::size_t i = 0; i + 1 < N;) {
      auto b = static_cast<unsigned char>(utf8[i]);
      if (b == '%' && i + 2 < N && (utf8[i + 1] == 's' || utf8[i + 1] == 'c')) {
        if (hole != N) throw "a message takes one argument at most";
        hole = size;
        i += 2;
        continue;
      }
      unsigned cp = b;
      if (b >= 0x80) {
        if ((b & 0xE0) != 0xC0 || i + 2 >= N) throw "only two-byte UTF-8 is expected";
        cp = ((b & 0x1FU) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3FU);
        ++i;
      }
      data[size++] = static_cast<char>(koi8::fromCodePoint(cp));
      ++i;
    }
  }

  constexpr std::string_view all() const { return {data.data(), size}; }
  constexpr std::string_view head() const { return {data.data(), hole == N ? size : hole}; }
  constexpr std::string_view tail() const {
    return hole == N ? std::string_view{} : std::string_view{data.data() + hole, size - hole};
  }
};

// Any text of the catalog, whatever its length, as a writer takes it.
class Message {
 public:
  template <std::size_t N>
  constexpr Message(const Text<N>& text)  // NOLINT(google-explicit-constructor): every text is one
      : head_(text.head()), tail_(text.tail()) {}

  constexpr std::string_view head() const { return head_; }
  constexpr std::string_view tail() const { return tail_; }

 private:
  std::string_view head_, tail_;
};

// UTF-8 text with room for its terminating NUL, as Text reads it.
template <std::size_t N>
struct Utf8 {
  char text[N];
};

namespace detail {

constexpr std::size_t digitCount(unsigned v) {
  std::size_t n = 1;
  while ((v /= 10) != 0) ++n;
  return n;
}

}  // namespace detail

// `head`, the decimal digits of `V` and `tail`, as one text at compile time:
// a limit named in a message is the limit the code applies.
template <unsigned V, std::size_t H, std::size_t T>
consteval Utf8<H - 1 + detail::digitCount(V) + T> withNumber(const char (&head)[H],
                                                             const char (&tail)[T]) {
  constexpr std::size_t digits = detail::digitCount(V);
  Utf8<H - 1 + digits + T> r{};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < H; ++i) r.text[n++] = head[i];
  n += digits;
  for (unsigned v = V, at = 1; at <= digits; v /= 10, ++at)
    r.text[n - at] = static_cast<char>('0' + v % 10);
  for (std::size_t i = 0; i < T; ++i) r.text[n++] = tail[i];
  return r;
}

}  // namespace mavok::msg
