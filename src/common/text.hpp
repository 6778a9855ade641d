// A message text as the catalog keeps it and the writers take it.
//
// A text is written once, in UTF-8, in the source; both encodings the shell
// writes (charset.hpp) are made from it at compile time. At most one "%s" or
// "%c" marks where the message's argument goes: a writer puts the argument
// between the text's head and tail.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/charset.hpp"
#include "common/koi8.hpp"

namespace mavok::msg {

// A text in one encoding: its bytes, and where the argument goes.
template <std::size_t N>
struct Spelled {
  std::array<char, N> data{};
  std::size_t size = 0;
  std::size_t hole = N;  // N: no argument

  constexpr void add(char c) { data[size++] = c; }
  constexpr std::string_view head() const { return {data.data(), hole == N ? size : hole}; }
  constexpr std::string_view tail() const {
    return hole == N ? std::string_view{} : std::string_view{data.data() + hole, size - hole};
  }
};

// A text in both encodings, KOI8-R and UTF-8; head and tail are those of the
// encoding chosen at start-up.
template <std::size_t N>
struct Text {
  Spelled<N> koi8r{};
  Spelled<N> utf8{};

  consteval Text(const char (&source)[N]) {
    for (std::size_t i = 0; i + 1 < N;) {
      auto b = static_cast<unsigned char>(source[i]);
      if (b == '%' && i + 2 < N && (source[i + 1] == 's' || source[i + 1] == 'c')) {
        if (koi8r.hole != N) throw "a message takes one argument at most";
        koi8r.hole = koi8r.size;
        utf8.hole = utf8.size;
        i += 2;
        continue;
      }
      unsigned cp = b;
      std::size_t length = 1;
      if (b >= 0x80) {
        const auto next = static_cast<unsigned char>(source[i + 1]);
        if ((b & 0xE0) != 0xC0 || (next & 0xC0) != 0x80 || i + 2 >= N)
          throw "only two-byte UTF-8 is expected";
        cp = ((b & 0x1FU) << 6) | (next & 0x3FU);
        length = 2;
      }
      koi8r.add(static_cast<char>(koi8::fromCodePoint(cp)));
      for (std::size_t k = 0; k < length; ++k) utf8.add(source[i + k]);
      i += length;
    }
  }

  constexpr const Spelled<N>& in(Charset c) const { return c == Charset::kUtf8 ? utf8 : koi8r; }
  std::string_view head() const { return in(charset).head(); }
  std::string_view tail() const { return in(charset).tail(); }
};

// Any text of the catalog, whatever its length, as a writer takes it.
class Message {
 public:
  struct Parts {
    std::string_view head, tail;
  };

  template <std::size_t N>
  constexpr Message(const Text<N>& text)  // NOLINT(google-explicit-constructor): every text is one
      : koi8r_{text.koi8r.head(), text.koi8r.tail()}, utf8_{text.utf8.head(), text.utf8.tail()} {}

  constexpr const Parts& in(Charset c) const { return c == Charset::kUtf8 ? utf8_ : koi8r_; }
  std::string_view head() const { return in(charset).head; }
  std::string_view tail() const { return in(charset).tail; }

 private:
  Parts koi8r_, utf8_;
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
