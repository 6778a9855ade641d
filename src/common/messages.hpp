// Every text the shell writes of its own, in one place.
//
// Written here in UTF-8 for the reader; the bytes that reach the terminal are
// KOI8-R, made at compile time. A "%s" or "%c" marks the message's argument.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "common/koi8.hpp"

namespace mavok::msg {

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

// Brace arithmetic.
inline constexpr koi8::Text kStackOverflow{"mavok: Переполнение стека для вычислений.\n"};
inline constexpr koi8::Text kStackEmpty{"mavok: Стек пуст.\n"};
inline constexpr koi8::Text kStrayChars{"mavok: В выражении - посторонние символы.\n"};

// Word substitution.
inline constexpr koi8::Text kNoClosingParen{"mavok: Нет закрывающей скобки ')'.\n"};
inline constexpr koi8::Text kWordTooLong{
    "mavok: Слово длиннее 99 символов после подстановки, оставлено как есть.\n"};
inline constexpr koi8::Text kSubstLoop{
    "mavok: Подстановка переменных не кончается, слово оставлено как есть.\n"};

// Variable table.
inline constexpr koi8::Text kNoMemory{"mavok: Не хватает памяти.\n"};

// Program launch (written by the child, except where noted).
inline constexpr koi8::Text kNotAProgram{"mavok: файл `%s` - не является программой."};
inline constexpr koi8::Text kUnknownCommand{"mavok: неизвестная команда или файл `%s`.\n"};

// Puts a message together in `buf`, so that it can leave in one write and
// no other process's output can split it. Returns its length, or 0 when it
// does not fit. Plain copying: the child of a launch uses it too.
template <std::size_t N>
std::size_t compose(char (&buf)[N], std::string_view head, std::string_view arg,
                    std::string_view tail) noexcept {
  if (head.size() + arg.size() + tail.size() > N) return 0;
  std::size_t n = 0;
  for (std::string_view part : {head, arg, tail}) n += part.copy(buf + n, part.size());
  return n;
}

// Writes a message through a stream, with its argument in place.
inline void say(std::FILE* to, std::string_view head, std::string_view arg = {},
                std::string_view tail = {}) {
  char line[512];
  if (const std::size_t n = compose(line, head, arg, tail)) {
    std::fwrite(line, 1, n, to);
    return;
  }
  // An empty view may hold no pointer at all, which fwrite must not get.
  for (std::string_view part : {head, arg, tail})
    if (!part.empty()) std::fwrite(part.data(), 1, part.size(), to);
}

template <std::size_t N>
void say(std::FILE* to, const koi8::Text<N>& text, std::string_view arg = {}) {
  say(to, text.head(), arg, text.tail());
}

}  // namespace mavok::msg
