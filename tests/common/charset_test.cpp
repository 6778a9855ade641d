// The encoding of the shell's messages follows the user's locale: the rule on
// a locale's name, then the real binary under each kind of environment.
#include <sys/wait.h>

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/charset.hpp"
#include "common/messages.hpp"
#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

using msg::Charset;
using test::PtyShell;
using test::text;
using ::testing::EndsWith;

TEST(Charset, AUtf8CodesetIsToldInAnySpelling) {
  const struct Case {
    const char* locale;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", true},
      {"ru_RU.utf8", true},
      {"en_US.UTF-8@euro", true},
      {"ru_RU.UTF8", true},
      {"ru_RU.Utf_8", true},
      {".utf-8", true},
      {"ru_RU.KOI8-R", false},
      {"C", false},
      {"POSIX", false},
      {"", false},
      {"UTF-8", false},  // a language, no codeset
      {"ru_RU", false},
      {"ru_RU.", false},
      {"ru_RU.UTF", false},
      {"ru_RU.UTF-88", false},
      {"ru_RU.UTF-16", false},
      {"ru_RU.UTF-8.x", false},
      {"sr_RS@latin.UTF-8", false},  // the "." is the modifier's
  };
  for (const Case& c : cases) EXPECT_EQ(msg::namesUtf8(c.locale), c.utf8) << c.locale;
}

// The usage of --help, the first thing a session writes, as the environment
// decides it. Only the three variables count, in their order, an empty one
// as if unset.
TEST(Charset, TheFirstLocaleVariableSetAndNotEmptyDecides) {
  const struct Case {
    std::map<std::string, std::string> env;
    Charset in;
  } cases[] = {
      {{}, Charset::kKoi8r},
      {{{"LANG", "C.UTF-8"}}, Charset::kUtf8},
      {{{"LANG", "ru_RU.utf8"}}, Charset::kUtf8},
      {{{"LANG", "en_US.UTF-8@euro"}}, Charset::kUtf8},
      {{{"LANG", "ru_RU.KOI8-R"}}, Charset::kKoi8r},
      {{{"LANG", "C"}}, Charset::kKoi8r},
      {{{"LANG", "POSIX"}}, Charset::kKoi8r},
      {{{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C.UTF-8"}}, Charset::kKoi8r},
      {{{"LC_ALL", "C.UTF-8"}, {"LC_CTYPE", "C"}, {"LANG", "C"}}, Charset::kUtf8},
      {{{"LC_CTYPE", "ru_RU.KOI8-R"}, {"LANG", "C.UTF-8"}}, Charset::kKoi8r},
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "ru_RU.KOI8-R"}}, Charset::kUtf8},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, Charset::kUtf8},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}, Charset::kUtf8},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", ""}}, Charset::kKoi8r},
      {{{"LC_MESSAGES", "C.UTF-8"}}, Charset::kKoi8r},
  };
  for (const Case& c : cases) {
    std::string named;
    for (const auto& [k, v] : c.env) named += k + "=" + v + " ";
    PtyShell sh({.env = c.env, .splitStderr = true, .args = {"--help"}});
    const int status = sh.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << named;
    EXPECT_EQ(sh.output(), text(msg::kUsage, {}, c.in)) << named;
    EXPECT_EQ(sh.err(), "") << named;
  }
}

// The shell's own diagnostics, the launch child's on both streams, the
// farewell and the refusal of an argument, each in the encoding chosen; the
// system's words stay as they are.
// What is typed stays input: a letter outside ASCII is lost, as it is under
// any locale.
TEST(Charset, EveryKindOfMessageIsWrittenInTheChosenEncoding) {
  const struct Case {
    const char* lang;
    Charset in;
  } cases[] = {{"ru_RU.KOI8-R", Charset::kKoi8r}, {"ru_RU.UTF-8", Charset::kUtf8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    PtyShell sh({.env = {{"LANG", c.lang}}, .splitStderr = true});
    sh.tmp().write("noexec", "", 0644);
    sh.waitPrompt();
    std::string err = text(msg::kUnknownChar, "[", c.in);
    EXPECT_EQ(sh.result("["), "");
    EXPECT_EQ(sh.errUntil(err), err);
    err += text(msg::kUnknownCommand, "nosuch", c.in);
    EXPECT_EQ(sh.result("nosuch"), "");
    EXPECT_EQ(sh.errUntil(err), err);
    EXPECT_EQ(sh.result("./noexec"), text(msg::kSystemError, "Permission denied", c.in));

    sh.type("echo b\xbf\n");  // a byte that begins a letter in neither encoding
    err += text(msg::kInputLost, {}, c.in);
    EXPECT_EQ(sh.errUntil(err), err);
    EXPECT_NE(sh.readUntil("\n$$ ").find('\a'), std::string::npos) << "no bell for the letter";
    sh.type("\n");
    EXPECT_THAT(sh.waitPrompt(), EndsWith("\nb\n$$ "));

    sh.type("exit\n");
    sh.readUntil("\n");  // the editor's painting, up to Enter
    const int status = sh.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(sh.drain(0), text(msg::kFarewell, {}, c.in));
    EXPECT_EQ(sh.err(100), err);

    // A refused argument, the message before any other.
    PtyShell refused({.env = {{"LANG", c.lang}}, .splitStderr = true, .args = {"-s"}});
    const int refusal = refused.waitExit();
    EXPECT_TRUE(WIFEXITED(refusal) && WEXITSTATUS(refusal) == 2) << refusal;
    EXPECT_EQ(refused.err(), text(msg::kArgumentRefused, "-s", c.in));
  }
}

}  // namespace
}  // namespace mavok
