// The manual page: well-formed roff, rendered by man, and exact about the
// program it describes.
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "release/run.hpp"

namespace mavok::test {
namespace {

const std::string kPage = MAVOK_SOURCE_DIR "/doc/mavok.1";

// The page as man shows it on a UTF-8 terminal, `width` columns wide.
Ran render(int width) {
  return runCommand(
      {"man", "--warnings", "-l", "-P", "cat", kPage},
      {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", std::to_string(width)}, {"MAN_KEEP_FORMATTING", ""}});
}

// Runs of blanks and newlines as one blank: man fills and justifies lines.
std::string squeezed(std::string_view text) {
  std::string s;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (s.empty() || s.back() == ' ')) continue;
    s += blank ? ' ' : c;
  }
  return s;
}

TEST(ManualPage, GroffFindsNothingToWarnAbout) {
  if (!onPath("groff")) GTEST_SKIP() << "groff (groff-base) is not installed";
  const Ran ran = runCommand({"groff", "-ww", "-z", "-man", kPage});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out + ran.err, "");
}

// The page is dated as the newest changelog entry, whose version it names.
TEST(ManualPage, IsDatedAsTheChangelogEntryOfItsVersion) {
  const std::string page = readFile(kPage), changelog = readFile(MAVOK_SOURCE_DIR "/doc/changelog");
  EXPECT_EQ(changelog.rfind("mavok (" MAVOK_VERSION ") ", 0), 0U) << "the newest entry first";
  const std::size_t trailer = changelog.find("\n -- ");
  ASSERT_NE(trailer, std::string::npos);
  const std::size_t at = changelog.find(">  ", trailer);
  ASSERT_NE(at, std::string::npos);
  const std::string when = changelog.substr(at + 3, changelog.find('\n', at) - at - 3);
  const Ran date = runCommand({"date", "-u", "-d", when, "+%Y-%m-%d"});
  ASSERT_EQ(date.status, 0) << when;
  const std::string day = date.out.substr(0, date.out.find('\n'));
  EXPECT_THAT(page,
              ::testing::HasSubstr(".TH MAVOK 1 \"" + day + "\" \"mavok " MAVOK_VERSION "\""));
}

TEST(ManualPage, ManShowsItWithTheVersionAndEverySection) {
  if (!onPath("man")) GTEST_SKIP() << "man (man-db) is not installed";
  const Ran ran = render(80);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out.rfind("MAVOK(1)", 0), 0U) << ran.out;
  EXPECT_NE(ran.out.find("mavok " MAVOK_VERSION), std::string::npos) << ran.out;
  std::size_t at = 0;
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "LINE EDITING", "COMMANDS", "GRAMMAR",
        "SCRIPTS", "PROGRAMS", "SIGNALS", "ENVIRONMENT", "FILES", "EXIT STATUS", "DIAGNOSTICS",
        "BUGS", "EXAMPLES", "SEE ALSO"}) {
    const std::size_t found = ran.out.find(std::string("\n") + section + "\n", at);
    EXPECT_NE(found, std::string::npos) << section << " missing or out of order";
    if (found != std::string::npos) at = found;
  }
  std::size_t start = 0;
  while (start < ran.out.size()) {
    const std::size_t end = ran.out.find('\n', start);
    const std::string_view line(ran.out.data() + start,
                                (end == std::string::npos ? ran.out.size() : end) - start);
    // Columns, not bytes: a UTF-8 letter takes one.
    std::size_t columns = 0;
    for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(columns, 80U) << line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Every message the shell can write stands in DIAGNOSTICS as it appears on a
// KOI8-R terminal, its argument aside.
TEST(ManualPage, ListsEveryMessageAsTheShellWritesIt) {
  if (!onPath("man")) GTEST_SKIP() << "man (man-db) is not installed";
  const Ran ran = render(300);
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string page = squeezed(ran.out);
  const std::size_t diagnostics = page.find(" DIAGNOSTICS ");
  ASSERT_NE(diagnostics, std::string::npos);
  const std::string listed = page.substr(diagnostics);

  struct Message {
    std::string_view head, tail;
  };
  auto text = [](const auto& t) { return Message{t.head(), t.tail()}; };
  const std::vector<Message> messages = {
      text(msg::kFarewell),        text(msg::kUnknownChar),    text(msg::kLineUnreadable),
      text(msg::kCannotEnter),     text(msg::kSystemError),    text(msg::kStackOverflow),
      text(msg::kStackEmpty),      text(msg::kStrayChars),     text(msg::kNoClosingParen),
      text(msg::kWordTooLong),     text(msg::kSubstLoop),      text(msg::kNoMemory),
      text(msg::kNotAProgram),     text(msg::kUnknownCommand), text(msg::kArgumentRefused),
      text(msg::kInputLost),       text(msg::kParseError),     text(msg::kTooManyNames),
      text(msg::kNoSuchJob),       text(msg::kNoJobs),         text(msg::kStoppedJobs),
      text(msg::kNoCommandString), text(msg::kCannotOpen),     text(msg::kLineTooLong),
      text(msg::kTooManyWords),
  };
  for (const Message& m : messages) {
    const std::string head = squeezed(fromKoi8(m.head)), tail = squeezed(fromKoi8(m.tail));
    const std::size_t at = listed.find(head);
    EXPECT_NE(at, std::string::npos) << "not in DIAGNOSTICS: " << head;
    if (at == std::string::npos || tail.empty() || tail == " ") continue;
    // The argument is one word of the page, up to where the rest of the
    // message begins.
    const std::size_t word = listed.find(tail.front(), at + head.size());
    EXPECT_EQ(listed.compare(word, tail.size(), tail), 0) << "after " << head << ": " << tail;
  }
}

}  // namespace
}  // namespace mavok::test
