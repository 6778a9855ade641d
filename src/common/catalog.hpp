// Every text the shell writes of its own, in one place: its messages, the
// usage of --help and the version line. Where a text goes and when is the
// writers' and their callers' business (messages.hpp).
#pragma once

#include <string_view>

#include "common/limits.hpp"
#include "common/text.hpp"

namespace mavok::msg {

// Each text is initialised from a Text made in place: GCC 12 puts a constant
// whose template arguments it deduces from its own braces in writable data,
// and the catalog belongs with the other constants, read-only.

// Every message begins with it.
inline constexpr std::string_view kPrefix = "mavok: ";

namespace detail {

inline constexpr auto kWordTooLongUtf8 = withNumber<static_cast<unsigned>(kSubstMax)>(
    "mavok: Слово длиннее ", " символов после подстановки, оставлено как есть.\n");
inline constexpr auto kLineTooLongUtf8 =
    withNumber<static_cast<unsigned>(kMaxLine)>("mavok: Строка длиннее ", " символов: %s.\n");

}  // namespace detail

// Session and scanner.
inline constexpr Text kFarewell = Text{"mavok: сеанс mavok завершён\n"};
inline constexpr Text kUnknownChar = Text{"mavok: Неизвестный символ `%c'\n"};
inline constexpr Text kLineUnreadable = Text{"mavok: Не могу прочитать строку команды.\n"};
inline constexpr Text kCannotEnter = Text{"mavok: Не могу войти в `%s`\n"};
// The system's description of an error, after the prefix.
inline constexpr Text kSystemError = Text{"mavok: %s\n"};

// Parser: a token the grammar does not allow where it stands, and nesting
// deeper than the parser goes.
inline constexpr Text kParseError = Text{"mavok: parse error\n"};
inline constexpr Text kParserStackOverflow = Text{"mavok: parser stack overflow\n"};

// Start-up: the command line.
inline constexpr Text kArgumentRefused = Text{"mavok: Аргумент `%s' не поддерживается.\n"};
inline constexpr Text kNoCommandString = Text{"mavok: После -c нужна строка команд.\n"};
// A file of lines, or a redirection's target, that cannot be opened (or a
// descriptor that cannot be copied); the system's description of the error
// and a newline follow (sayBecause, sayWithReason).
inline constexpr Text kCannotOpen = Text{"mavok: Не могу открыть `%s`: "};
// Lines read from a string, a file or a pipe: one longer than the editor
// takes; the argument is its length in characters, in decimal.
inline constexpr Text kLineTooLong = Text{detail::kLineTooLongUtf8.text};
// What `mavok --version` prints on standard output, the version in place.
inline constexpr Text kVersion = Text{"mavok %s\n"};
// What `mavok --help` prints on standard output.
inline constexpr Text kUsage = Text{
    "Использование: mavok [-il]\n"
    "       mavok [-il] -c СТРОКА [ИМЯ [АРГУМЕНТ...]]\n"
    "       mavok [-il] ФАЙЛ [АРГУМЕНТ...]\n"
    "       mavok --version | --help\n"
    "Командная оболочка: выполняет команды по одной строке, с терминала,\n"
    "из СТРОКИ, из ФАЙЛА или со стандартного ввода.\n"
    "Ключи -i и -l принимаются и ничего не меняют.\n"
    "Подробнее: man mavok\n"};

// Brace arithmetic.
inline constexpr Text kStackOverflow = Text{"mavok: Переполнение стека для вычислений.\n"};
inline constexpr Text kStackEmpty = Text{"mavok: Стек пуст.\n"};
inline constexpr Text kStrayChars = Text{"mavok: В выражении - посторонние символы.\n"};

// Word substitution.
inline constexpr Text kNoClosingParen = Text{"mavok: Нет закрывающей скобки ')'.\n"};
inline constexpr Text kWordTooLong = Text{detail::kWordTooLongUtf8.text};
inline constexpr Text kSubstLoop =
    Text{"mavok: Подстановка переменных не кончается, слово оставлено как есть.\n"};

// Variable table.
inline constexpr Text kNoMemory = Text{"mavok: Не хватает памяти.\n"};

// Line editor: Enter on a line that lost some of what was typed.
inline constexpr Text kInputLost =
    Text{"mavok: Часть набранного не вошла в строку; Enter выполнит её как есть.\n"};
// Line editor: Tab twice with more names than a list shows; the argument is
// how many, in decimal.
inline constexpr Text kTooManyNames = Text{"mavok: Вариантов: %s; уточните начало.\n"};

// Program launch (written by the child, except where noted).
inline constexpr Text kNotAProgram = Text{"mavok: файл `%s` - не является программой."};
inline constexpr Text kUnknownCommand = Text{"mavok: неизвестная команда или файл `%s`.\n"};

// Redirections: the target that could not be opened or copied is said with
// kCannotOpen above.
// More words and commands on one line than the argument vector holds.
inline constexpr Text kTooManyWords = Text{"mavok: Слишком много слов в строке.\n"};

// Jobs. A job's line, as `jobs` writes it and the report of a stop gives it
// after the prefix, is "[%d] %s\t%s\n": its number, one of the two states
// and its command.
inline constexpr Text kJobRunning = Text{"выполняется"};
inline constexpr Text kJobStopped = Text{"остановлена"};
inline constexpr Text kStopReport = Text{"mavok: %s"};
inline constexpr Text kNoSuchJob = Text{"mavok: Нет такой задачи: %s\n"};
inline constexpr Text kNoJobs = Text{"mavok: Нет задач.\n"};
inline constexpr Text kStoppedJobs =
    Text{"mavok: Есть остановленные задачи; повторите, чтобы выйти.\n"};

}  // namespace mavok::msg
