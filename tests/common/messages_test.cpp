// The shell's messages in both encodings it writes: each spelling is checked
// against iconv's conversion of the text as written in UTF-8.
#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "support/messages_text.hpp"

namespace {

using mavok::test::text;
using namespace mavok::msg;

// `bytes` converted by iconv from one encoding to another.
std::string convert(const char* from, const char* to, const std::string& bytes) {
  const iconv_t cd = ::iconv_open(to, from);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no " << from << " to " << to;
    return {};
  }
  std::string in(bytes), out(bytes.size() * 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_NE(::iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << bytes;
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Both spellings of `message` are iconv's: the KOI8-R one made from the UTF-8
// text, the UTF-8 one the text itself, and each turns back into the other.
void expectSpelledAsIconv(Message message, const std::string& utf8, const std::string& arg) {
  const std::string koi8r = text(message, arg, Charset::kKoi8r);
  const std::string unicode = text(message, arg, Charset::kUtf8);
  EXPECT_EQ(koi8r, convert("UTF-8", "KOI8-R", utf8)) << utf8;
  EXPECT_EQ(unicode, utf8);
  EXPECT_EQ(convert("KOI8-R", "UTF-8", koi8r), unicode) << utf8;
}

TEST(Messages, AreIconvsBytesOfTheirTextsInBothEncodings) {
  const struct Case {
    Message message;
    std::string utf8;
    std::string arg;  // the argument as the text marks it
  } cases[] = {
      {kFarewell, "mavok: сеанс mavok завершён\n", ""},
      {kUnknownChar, "mavok: Неизвестный символ `%c'\n", "%c"},
      {kCannotEnter, "mavok: Не могу войти в `%s`\n", "%s"},
      {kStackOverflow, "mavok: Переполнение стека для вычислений.\n", ""},
      {kStackEmpty, "mavok: Стек пуст.\n", ""},
      {kStrayChars, "mavok: В выражении - посторонние символы.\n", ""},
      {kNoClosingParen, "mavok: Нет закрывающей скобки ')'.\n", ""},
      {kNotAProgram, "mavok: файл `%s` - не является программой.", "%s"},
      {kUnknownCommand, "mavok: неизвестная команда или файл `%s`.\n", "%s"},
      {kSystemError, "mavok: %s\n", "%s"},
      {kParseError, "mavok: parse error\n", ""},
      {kParserStackOverflow, "mavok: parser stack overflow\n", ""},
      {kLineUnreadable, "mavok: Не могу прочитать строку команды.\n", ""},
      {kInputLost, "mavok: Часть набранного не вошла в строку; Enter выполнит её как есть.\n", ""},
      {kTooManyNames, "mavok: Вариантов: %s; уточните начало.\n", "%s"},
      {kWordTooLong, "mavok: Слово длиннее 99 символов после подстановки, оставлено как есть.\n",
       ""},
      {kSubstLoop, "mavok: Подстановка переменных не кончается, слово оставлено как есть.\n", ""},
      {kNoMemory, "mavok: Не хватает памяти.\n", ""},
      {kArgumentRefused, "mavok: Аргумент `%s' не поддерживается.\n", "%s"},
      {kNoCommandString, "mavok: После -c нужна строка команд.\n", ""},
      {kCannotOpen, "mavok: Не могу открыть `%s`: ", "%s"},
      {kTooManyWords, "mavok: Слишком много слов в строке.\n", ""},
      {kLineTooLong, "mavok: Строка длиннее 127 символов: %s.\n", "%s"},
      {kStopReport, "mavok: %s", "%s"},
      {kNoSuchJob, "mavok: Нет такой задачи: %s\n", "%s"},
      {kNoJobs, "mavok: Нет задач.\n", ""},
      {kStoppedJobs, "mavok: Есть остановленные задачи; повторите, чтобы выйти.\n", ""},
  };
  for (const auto& c : cases) {
    expectSpelledAsIconv(c.message, c.utf8, c.arg);
    for (const Charset in : {Charset::kKoi8r, Charset::kUtf8})
      EXPECT_EQ(text(c.message, c.arg, in).rfind(kPrefix, 0), 0U)
          << c.utf8 << ": every message begins with the prefix";
  }
}

// The usage and the version line are texts of their own, not messages: they
// have no prefix.
TEST(Messages, TheUsageAndTheVersionLineAreIconvs) {
  expectSpelledAsIconv(kUsage,
                       "Использование: mavok [-il]\n"
                       "       mavok [-il] -c СТРОКА [ИМЯ [АРГУМЕНТ...]]\n"
                       "       mavok [-il] ФАЙЛ [АРГУМЕНТ...]\n"
                       "       mavok --version | --help\n"
                       "Командная оболочка: выполняет команды по одной строке, с терминала,\n"
                       "из СТРОКИ, из ФАЙЛА или со стандартного ввода.\n"
                       "Ключи -i и -l принимаются и ничего не меняют.\n"
                       "Подробнее: man mavok\n",
                       "");
  expectSpelledAsIconv(kVersion, "mavok %s\n", "%s");
}

// A job's state is a word of its line, not a message.
TEST(Messages, TheJobStatesAreIconvs) {
  expectSpelledAsIconv(kJobRunning, "выполняется", "");
  expectSpelledAsIconv(kJobStopped, "остановлена", "");
}

TEST(Messages, EveryCyrillicLetterMapsLikeIconv) {
  static constexpr char kAlphabet[] =
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  constexpr Text all{kAlphabet};
  expectSpelledAsIconv(all, kAlphabet, "");
}

}  // namespace
