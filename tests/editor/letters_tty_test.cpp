// Letters beyond ASCII on a real terminal: typed byte by byte or pasted,
// under a UTF-8 and a KOI8-R locale, run as typed, completed by Tab; and a
// Tab in a paste, which is lost input.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/charset.hpp"
#include "paint.hpp"
#include "shadow.hpp"
#include "support/keys.hpp"
#include "support/koi8_decode.hpp"
#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"
#include "support/screen.hpp"
#include "terminal_size.hpp"

namespace {

using mavok::test::paint;
using mavok::test::PtyShell;
using mavok::test::rowAsShadow;
using mavok::test::Screen;
using mavok::test::shadow;
using mavok::test::ShellSetup;
using mavok::test::sized;
using mavok::test::text;
using namespace mavok::test::keys;
namespace msg = mavok::msg;

struct Locale {
  const char* name;
  const char* lang;  // nullptr: no locale variable, KOI8-R
  msg::Charset charset;
};
constexpr Locale kLocales[] = {
    {"UTF-8", "C.UTF-8", msg::Charset::kUtf8},
    {"KOI8-R", nullptr, msg::Charset::kKoi8r},
};

// UTF-8 text as a terminal of the locale sends it.
std::string typed(const Locale& l, std::string_view utf8) {
  return l.charset == msg::Charset::kUtf8 ? std::string(utf8) : mavok::test::toKoi8(utf8);
}

ShellSetup setupFor(const Locale& l, unsigned short columns = 80) {
  ShellSetup s;
  if (l.lang) s.env["LANG"] = l.lang;
  return sized(columns, s);
}

TEST(LettersOnATerminal, RunAsTypedAndAreOfferedByTab) {
  for (const Locale& l : kLocales) {
    SCOPED_TRACE(l.name);
    PtyShell sh(setupFor(l));
    const std::string file = typed(l, "файл.txt");
    sh.tmp().write(file, "");
    sh.waitPrompt();
    EXPECT_EQ(sh.result(typed(l, "echo привет")), typed(l, "привет") + "\n");
    // Its bytes reach the program as they were typed.
    EXPECT_EQ(sh.result("ls -d -N --show-control-chars " + file), file + "\n");
    // A letter typed a byte a read waits for the rest of itself.
    const std::string ls = "ls -d -N --show-control-chars ";
    sh.typeKeys(ls + typed(l, "фа"));
    sh.readUntil(paint(ls + typed(l, "фа"), 32));
    sh.typeKeys("\t");
    EXPECT_EQ(sh.readUntil(paint(ls + file + " ", 39)), paint(ls + file + " ", 39));
    EXPECT_EQ(sh.result(""), file + "\n");
  }
}

// A paste that a read ends inside a letter of: the letter waits, and the
// line runs whole.
TEST(LettersOnATerminal, APasteCutInsideALetterWaitsForTheRest) {
  PtyShell sh(setupFor(kLocales[0]));
  sh.waitPrompt();
  sh.type("echo \xd0\xbf\xd1");
  sh.readUntil(paint("echo \xd0\xbf", 6));
  sh.type("\x80\xd0\xb8\n");
  EXPECT_EQ(sh.waitPrompt(),
            paint("echo \xd0\xbf\xd1\x80\xd0\xb8", 8) + "\n\xd0\xbf\xd1\x80\xd0\xb8\n$$ ");
}

// Keys typed with letters, and the same keys with an ASCII letter for each
// Cyrillic one: the terminal shows the same columns at every width, the
// output of the line included.
TEST(LettersOnATerminal, TakeAColumnEachAsTheirAsciiStandInsDo) {
  const std::string text = "echo съешь же ещё этих мягких французских булок да выпей чаю";
  const std::string scripts[] = {
      text + std::string(kHome) + std::string(20, '\x06') + "\x1b" + "f" + "\x1b" + "d" + "\x17" +
          std::string(kEnd) + "\x19",
      "echo привет мир" + std::string(kLeft) + std::string(kLeft) + std::string(kBackspace) + "ы" +
          "\x1b" + "b" + "\x0b" + "\x19\x19",
  };
  auto screenOf = [](PtyShell& sh, unsigned short columns, Screen::Letters letters) {
    Screen screen(columns, Screen::Edge::kWrap, letters);
    screen.feed(sh.output());
    return screen;
  };
  for (const Locale& l : kLocales) {
    for (unsigned short columns : {12, 40, 80}) {
      for (const std::string& keys : scripts) {
        SCOPED_TRACE(testing::Message() << l.name << ", " << columns << " columns");
        PtyShell real(setupFor(l, columns)), stand(setupFor(kLocales[1], columns));
        real.waitPrompt();
        stand.waitPrompt();
        real.typeKeys(typed(l, keys));
        real.run("");
        stand.typeKeys(shadow(keys));
        stand.run("");
        const auto letters =
            l.charset == msg::Charset::kUtf8 ? Screen::Letters::kUtf8 : Screen::Letters::kKoi8r;
        const Screen a = screenOf(real, columns, letters);
        const Screen b = screenOf(stand, columns, Screen::Letters::kNone);
        EXPECT_EQ(a.unknown(), "");
        ASSERT_EQ(a.rows(), b.rows());
        for (int r = 0; r < a.rows(); ++r)
          EXPECT_EQ(rowAsShadow(a.row(r), l.charset), b.row(r)) << "row " << r;
        EXPECT_EQ(a.col(), b.col());
      }
    }
  }
}

// Pasted, or queued behind other keys, a Tab would complete a word the
// paste never held: it is lost input, with or without a name to offer.
TEST(LettersOnATerminal, ATabInAPasteIsLostInput) {
  const struct {
    const char* name;
    std::string pasted;
    std::string line;
  } cases[] = {
      {"a name it would complete", "rm ol\tfile", "rm olfile"},
      {"no name to offer", "ls zz\tq", "ls zzq"},
      {"Tabs alone in a paste", "\t\t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyShell sh;
    const std::string old = sh.tmp().write("old.txt", "kept");
    sh.waitPrompt();
    sh.type(c.pasted);
    // The bell comes where the Tab did, ahead of the line painted once.
    const std::string rung =
        "\a" + (c.line.empty() ? "" : paint(c.line, static_cast<int>(c.line.size())));
    EXPECT_EQ(sh.readUntil(rung), rung);
    sh.type("\n");
    const std::string warned =
        "\n" + text(msg::kInputLost) + "$$ " + paint(c.line, static_cast<int>(c.line.size()));
    EXPECT_EQ(sh.readUntil(warned), warned);
    sh.type(std::string(c.line.size(), '\x7f'));
    EXPECT_EQ(sh.result("cat old.txt"), "kept");
  }
}

}  // namespace
