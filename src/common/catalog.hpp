// Every text the shell writes of its own, in one place: its messages, the
// usage of --help and the version line. Where a text goes and when is the
// writers' and their callers' business (messages.hpp).
#pragma once

#include <string_view>

#include "common/limits.hpp"
#include "common/text.hpp"

namespace mavok::msg {

// Every message begins with it.
inline constexpr std::string_view kPrefix = "mavok: ";

namespace detail {

inline constexpr auto kWordTooLongUtf8 = withNumber<static_cast<unsigned>(kSubstMax)>(
    "mavok: Слово длиннее ", " символов после подстановки, оставлено как есть.\n");

}  // namespace detail

// Session and scanner.
inline constexpr Text kFarewell{"mavok: сеанс mavok завершён\n"};
inline constexpr Text kUnknownChar{"mavok: Неизвестный символ `%c'\n"};
inline constexpr Text kLineUnreadable{"mavok: Не могу прочитать строку команды.\n"};
inline constexpr Text kCannotEnter{"mavok: Не могу войти в `%s`\n"};
// The system's description of an error, after the prefix.
inline constexpr Text kSystemError{"mavok: %s\n"};

// Parser: a token the grammar does not allow where it stands, and nesting
// deeper than the parser goes.
inline constexpr Text kParseError{"mavok: parse error\n"};
inline constexpr Text kParserStackOverflow{"mavok: parser stack overflow\n"};

// Start-up: the command line.
inline constexpr Text kArgumentRefused{
    "mavok: Аргумент `%s' не поддерживается: команды читаются только с терминала.\n"};
// What `mavok --version` prints on standard output, the version in place.
inline constexpr Text kVersion{"mavok %s\n"};
// What `mavok --help` prints on standard output.
inline constexpr Text kUsage{
    "Использование: mavok [-il]\n"
    "       mavok --version | --help\n"
    "Командная оболочка: читает команды с терминала, по одной строке.\n"
    "Ключи -i и -l принимаются и ничего не меняют: оболочка всегда интерактивна.\n"
    "Подробнее: man mavok\n"};

// Brace arithmetic.
inline constexpr Text kStackOverflow{"mavok: Переполнение стека для вычислений.\n"};
inline constexpr Text kStackEmpty{"mavok: Стек пуст.\n"};
inline constexpr Text kStrayChars{"mavok: В выражении - посторонние символы.\n"};

// Word substitution.
inline constexpr Text kNoClosingParen{"mavok: Нет закрывающей скобки ')'.\n"};
inline constexpr Text kWordTooLong{detail::kWordTooLongUtf8.text};
inline constexpr Text kSubstLoop{
    "mavok: Подстановка переменных не кончается, слово оставлено как есть.\n"};

// Variable table.
inline constexpr Text kNoMemory{"mavok: Не хватает памяти.\n"};

// Line editor: Enter on a line that lost some of what was typed.
inline constexpr Text kInputLost{
    "mavok: Часть набранного не вошла в строку; Enter выполнит её как есть.\n"};

// Program launch (written by the child, except where noted).
inline constexpr Text kNotAProgram{"mavok: файл `%s` - не является программой."};
inline constexpr Text kUnknownCommand{"mavok: неизвестная команда или файл `%s`.\n"};

}  // namespace mavok::msg
