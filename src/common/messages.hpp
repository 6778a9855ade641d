// Every text the shell writes of its own, in one place.
//
// Written here in UTF-8 for the reader; the bytes that reach the terminal are
// KOI8-R, made at compile time. A "%s" or "%c" marks the message's argument.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "common/io.hpp"
#include "common/koi8.hpp"
#include "common/limits.hpp"

namespace mavok::msg {

namespace detail {

constexpr std::size_t digitCount(unsigned v) {
  std::size_t n = 1;
  while ((v /= 10) != 0) ++n;
  return n;
}

// UTF-8 text with room for its terminating NUL, as koi8::Text reads it.
template <std::size_t N>
struct Utf8 {
  char text[N];
};

// `head`, the decimal digits of `V` and `tail`, as one text at compile time:
// a limit named in a message is the limit the code applies.
template <unsigned V, std::size_t H, std::size_t T>
consteval Utf8<H - 1 + digitCount(V) + T> withNumber(const char (&head)[H], const char (&tail)[T]) {
  Utf8<H - 1 + digitCount(V) + T> r{};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < H; ++i) r.text[n++] = head[i];
  n += digitCount(V);
  for (unsigned v = V, at = 1; at <= digitCount(V); v /= 10, ++at)
    r.text[n - at] = static_cast<char>('0' + v % 10);
  for (std::size_t i = 0; i < T; ++i) r.text[n++] = tail[i];
  return r;
}

inline constexpr auto kWordTooLongUtf8 = withNumber<static_cast<unsigned>(kSubstMax)>(
    "mavok: Слово длиннее ", " символов после подстановки, оставлено как есть.\n");

}  // namespace detail

inline constexpr std::string_view kPrefix = "mavok: ";

// Session and scanner.
inline constexpr koi8::Text kFarewell{"mavok: сеанс mavok завершён\n"};
inline constexpr koi8::Text kUnknownChar{"mavok: Неизвестный символ `%c'\n"};
inline constexpr koi8::Text kLineUnreadable{"mavok: Не могу прочитать строку команды.\n"};
// What the parser hands to yyerror, which writes "mavok: %s\n".
inline constexpr std::string_view kParseError = "parse error";
inline constexpr std::string_view kParserStackOverflow = "parser stack overflow";
inline constexpr koi8::Text kCannotEnter{"mavok: Не могу войти в `%s`\n"};
// The system's description of an error, after the prefix.
inline constexpr koi8::Text kSystemError{"mavok: %s\n"};

// Start-up: the command line.
inline constexpr koi8::Text kArgumentRefused{
    "mavok: Аргумент `%s' не поддерживается: команды читаются только с терминала.\n"};
// What `mavok --help` prints on standard output.
inline constexpr koi8::Text kUsage{
    "Использование: mavok [-il]\n"
    "       mavok --version | --help\n"
    "Командная оболочка: читает команды с терминала, по одной строке.\n"
    "Ключи -i и -l принимаются и ничего не меняют: оболочка всегда интерактивна.\n"
    "Подробнее: man mavok\n"};

// Brace arithmetic.
inline constexpr koi8::Text kStackOverflow{"mavok: Переполнение стека для вычислений.\n"};
inline constexpr koi8::Text kStackEmpty{"mavok: Стек пуст.\n"};
inline constexpr koi8::Text kStrayChars{"mavok: В выражении - посторонние символы.\n"};

// Word substitution.
inline constexpr koi8::Text kNoClosingParen{"mavok: Нет закрывающей скобки ')'.\n"};
inline constexpr koi8::Text kWordTooLong{detail::kWordTooLongUtf8.text};
inline constexpr koi8::Text kSubstLoop{
    "mavok: Подстановка переменных не кончается, слово оставлено как есть.\n"};

// Variable table.
inline constexpr koi8::Text kNoMemory{"mavok: Не хватает памяти.\n"};

// Line editor: Enter on a line that lost some of what was typed.
inline constexpr koi8::Text kInputLost{
    "mavok: Часть набранного не вошла в строку; Enter выполнит её как есть.\n"};
// Line editor: Tab twice with more names than a list shows; the argument is
// how many, in decimal.
inline constexpr koi8::Text kTooManyNames{"mavok: Вариантов: %s; уточните начало.\n"};

// Program launch (written by the child, except where noted).
inline constexpr koi8::Text kNotAProgram{"mavok: файл `%s` - не является программой."};
inline constexpr koi8::Text kUnknownCommand{"mavok: неизвестная команда или файл `%s`.\n"};

// Two writers put a message out, each in one write where it fits, so that
// no other process's output can split it: sayTo straight to a descriptor,
// for a place where no stream may be touched, and say through the buffered
// streams, for everything else.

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

namespace detail {

// Hands the message to `emit` put together, or part by part when it is too
// long for that. Plain copying: as safe as `emit` is.
template <typename Emit>
void pieces(std::string_view head, std::string_view arg, std::string_view tail, Emit emit) {
  char line[512];
  if (const std::size_t n = compose(line, head, arg, tail)) {
    emit(std::string_view{line, n});
    return;
  }
  for (std::string_view part : {head, arg, tail}) emit(part);
}

}  // namespace detail

// Writes a message straight to a descriptor, with its argument in place.
// Async-signal-safe, and touches no stream: the child of a launch, a copy of
// the shell whose buffers may hold anything, writes its messages with it.
inline void sayTo(int fd, std::string_view head, std::string_view arg = {},
                  std::string_view tail = {}) noexcept {
  detail::pieces(head, arg, tail, [fd](std::string_view part) { io::writeAll(fd, part); });
}

template <std::size_t N>
void sayTo(int fd, const koi8::Text<N>& text, std::string_view arg = {}) noexcept {
  sayTo(fd, text.head(), arg, text.tail());
}

// Writes a message through a stream, with its argument in place. What the
// commands wrote before it leaves first and the message leaves at once, so
// the two streams interleave on the terminal in the order they were written.
// The farewell goes to standard output: a failure to write it is noted as a
// command's output would be.
inline void say(std::FILE* to, std::string_view head, std::string_view arg = {},
                std::string_view tail = {}) {
  const bool toOutput = to == static_cast<std::FILE*>(io::out);
  io::flush();
  detail::pieces(head, arg, tail, [&](std::string_view part) {
    if (toOutput) io::put(part);
    else if (!part.empty())  // an empty view may hold no pointer, which fwrite must not get
      std::fwrite(part.data(), 1, part.size(), to);
  });
  if (toOutput) io::flush();
  else std::fflush(to);
}

template <std::size_t N>
void say(std::FILE* to, const koi8::Text<N>& text, std::string_view arg = {}) {
  say(to, text.head(), arg, text.tail());
}

// Ends a command's output: sends it, and when it could not be written, says
// so once with the system's description of the error.
inline void sendOutput() {
  io::flush();
  if (const int e = io::takeFailure()) say(io::err, kSystemError, std::strerror(e));
}

}  // namespace mavok::msg
