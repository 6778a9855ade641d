// The shell's messages reach the terminal as KOI8-R: each is checked against
// iconv's conversion of the text as written in UTF-8.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "support/messages_text.hpp"

namespace {

std::string koi8r(const std::string& utf8) {
  char path[] = "/tmp/mavok-msg-XXXXXX";
  int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  std::FILE* f = ::fdopen(fd, "w");
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fclose(f);
  std::string cmd = std::string("iconv -f UTF-8 -t KOI8-R ") + path;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  ::unlink(path);
  return out;
}

using mavok::test::text;
using namespace mavok::msg;

TEST(Messages, AreTheKoi8rBytesOfTheirTexts) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {text(kFarewell), "mavok: сеанс mavok завершён\n"},
      {text(kUnknownChar, "%c"), "mavok: Неизвестный символ `%c'\n"},
      {text(kCannotEnter, "%s"), "mavok: Не могу войти в `%s`\n"},
      {text(kStackOverflow), "mavok: Переполнение стека для вычислений.\n"},
      {text(kStackEmpty), "mavok: Стек пуст.\n"},
      {text(kStrayChars), "mavok: В выражении - посторонние символы.\n"},
      {text(kNoClosingParen), "mavok: Нет закрывающей скобки ')'.\n"},
      {text(kNotAProgram, "%s"), "mavok: файл `%s` - не является программой."},
      {text(kUnknownCommand, "%s"), "mavok: неизвестная команда или файл `%s`.\n"},
      {text(kSystemError, "%s"), "mavok: %s\n"},
      {text(kLineUnreadable), "mavok: Не могу прочитать строку команды.\n"},
      {text(kInputLost),
       "mavok: Часть набранного не вошла в строку; Enter выполнит её как есть.\n"},
      {text(kTooManyNames, "%s"), "mavok: Вариантов: %s; уточните начало.\n"},
      {text(kWordTooLong),
       "mavok: Слово длиннее 99 символов после подстановки, оставлено как есть.\n"},
      {text(kSubstLoop), "mavok: Подстановка переменных не кончается, слово оставлено как есть.\n"},
      {text(kNoMemory), "mavok: Не хватает памяти.\n"},
      {text(kArgumentRefused, "%s"),
       "mavok: Аргумент `%s' не поддерживается: команды читаются только с терминала.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bytes, koi8r(c.utf8)) << c.utf8;
    EXPECT_EQ(c.bytes.rfind(kPrefix, 0), 0U) << "every message begins with the prefix";
  }
}

// The usage is a text of its own, not a message: it has no prefix.
TEST(Messages, TheUsageIsKoi8r) {
  EXPECT_EQ(text(kUsage),
            koi8r("Использование: mavok [-il]\n"
                  "       mavok --version | --help\n"
                  "Командная оболочка: читает команды с терминала, по одной строке.\n"
                  "Ключи -i и -l принимаются и ничего не меняют: оболочка всегда интерактивна.\n"
                  "Подробнее: man mavok\n"));
}

TEST(Messages, EveryCyrillicLetterMapsLikeIconv) {
  std::string utf8 = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  constexpr mavok::koi8::Text all{
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"};
  EXPECT_EQ(std::string(all.all()), koi8r(utf8));
}

}  // namespace
