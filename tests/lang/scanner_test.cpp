// The token rules: longest match, the earlier rule on a tie, operators only
// before a blank, keywords only as whole tokens, quoted strings, and what the
// scanner itself writes for unknown characters and newlines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "common/commands.hpp"
#include "common/messages.hpp"
#include "lang/scanner.hpp"
#include "lang_testkit.hpp"
#include "support/capture.hpp"
#include "support/swapped.hpp"

namespace mavok::test {
namespace {

std::string tokenName(int t) {
  switch (t) {
    case EXIT: return "EXIT";
    case PWD: return "PWD";
    case CD: return "CD";
    case CDUP: return "CDUP";
    case ECHO: return "ECHO";
    case SET: return "SET";
    case UNSET: return "UNSET";
    case GETENV: return "GETENV";
    case SETENV: return "SETENV";
    case SIN: return "SIN";
    case COS: return "COS";
    case WORD: return "W(" + yytext + ")";
    case ANDAND: return "AND";
    case OROR: return "OR";
    case REDIRECT: return "R(" + yytext + ")";
    default: return "'" + std::string(1, static_cast<char>(t)) + "'";
  }
}

// Every token of the line up to the end, each followed by a blank; what the
// scanner writes while it looks for a token comes just before that token.
std::string scan(std::string_view line) {
  Capture capture;
  LineInput input(line);
  LineScan scanning(yyin);
  std::string seen;
  std::size_t written = 0;
  for (int t; (t = yylex(scanning)) != ENDLINE;) {
    const std::string all = capture.out();
    seen += all.substr(written) + tokenName(t) + " ";
    written = all.size();
  }
  return seen + capture.out().substr(written);
}

class Scanner : public LangTest {};

TEST_F(Scanner, KeywordsOnlyAsWholeTokensInLowerCase) {
  const struct {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"sin cos set unset getenv setenv echo exit pwd cd cd..",
       "SIN COS SET UNSET GETENV SETENV ECHO EXIT PWD CD CDUP "},
      {"exits EXIT Echo echo1 set= cd/ cd. cd..x",
       "W(exits) W(EXIT) W(Echo) W(echo1) W(set=) W(cd/) W(cd.) W(cd..x) "},
      {"cd ..", "CD W(..) "},
      // Ended by a character that is no word character, a keyword stands.
      {"echo&", "ECHO '&' "},
      {"pwd}", "PWD '}' "},
      {"exit#", "W(exit#) "},
      {"exit[", "EXIT " + unknown('[')},
      {"\t echo \t", "ECHO "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

TEST_F(Scanner, OperatorCharactersAreTokensOnlyBeforeABlank) {
  const struct {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"% ( ) * + - / = ^ x", "'%' '(' ')' '*' '+' '-' '/' '=' '^' W(x) "},
      {"-\tl", "'-' W(l) "},  // a tab is a blank too
      {"1+2 -l a=b (1)", "W(1+2) W(-l) W(a=b) W((1)) "},
      // The longest match from "2" takes the "+" before it can be an operator.
      {"2+ 3", "W(2+) W(3) "},
      // At the end of the line, or before "}", an operator is a word.
      {"x -", "W(x) W(-) "},
      {"{ 1 -}", "'{' W(1) W(-) '}' "},
      {"{1}{2}", "'{' W(1) '}' '{' W(2) '}' "},
      // "^" is no word character: without a blank it is an unknown character.
      {"2^3", "W(2) " + unknown('^') + "W(3) "},
      {"^", unknown('^')},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

TEST_F(Scanner, DoubleQuotedStringsAreWordsOfTheirOwn) {
  const struct {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"x\"y z\"w", "W(x) W(y z) W(w) "},
      {"\"exit\" \"cd..\"", "W(exit) W(cd..) "},
      {"\"a\tb\nc\x80{&}#\"", "W(a\tb\nc\x80{&}#) "},
      {"\"=\" x", "W(=) W(x) "},
      // Nothing between the quotes: both are unknown characters.
      {"\"\"", unknown('"') + unknown('"')},
      // No closing quote: the quote alone is unknown, and scanning goes on.
      {"\"abc", unknown('"') + "W(abc) "},
      // After a lone quote the next quote may open a string of its own.
      {"\"\" x\"", unknown('"') + "W( x) "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

// The table that completion reads names exactly the commands the scanner
// makes keywords of.
TEST_F(Scanner, EveryBuiltinNameIsAKeyword) {
  std::string names, tokens;
  for (std::string_view name : kBuiltinNames) {
    names += std::string(name) + " ";
    tokens += scan(name);
  }
  EXPECT_EQ(tokens, "CD CDUP ECHO EXIT GETENV PWD SET SETENV UNSET ") << names;
}

TEST_F(Scanner, UnknownCharactersAreReportedAndSeparateWords) {
  // 0xBF is no letter in either encoding, 0x80 begins none.
  const std::string others = "[]`\x01\x7f\x80\xbf";
  for (char c : others)
    EXPECT_EQ(scan(std::string("a") + c + "b"), "W(a) " + unknown(c) + "W(b) ") << int(c);
}

// The operators of lists, pipelines and redirections stand wherever they are,
// blank or not; a digit directly before "<" or ">" at the start of a token
// names the descriptor, anywhere else it belongs to its word. In quotes
// they are text.
TEST_F(Scanner, ListPipeAndRedirectionOperatorsNeedNoBlanks) {
  const struct {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"a|b", "W(a) '|' W(b) "},
      {"a||b|", "W(a) OR W(b) '|' "},
      {"a|||b", "W(a) OR '|' W(b) "},
      {"a&&b&", "W(a) AND W(b) '&' "},
      {"a&&&b", "W(a) AND '&' W(b) "},
      {"a;b;;", "W(a) ';' W(b) ';' ';' "},
      {"a<b>c", "W(a) R(<) W(b) R(>) W(c) "},
      {"a>>b", "W(a) R(>>) W(b) "},
      {"a>>>b", "W(a) R(>>) R(>) W(b) "},
      {"a 2>b 2>>c", "W(a) R(2>) W(b) R(2>>) W(c) "},
      {"a 2>&1 1>&2 0<&3 <&4 >&5",
       "W(a) R(2>&) W(1) R(1>&) W(2) R(0<&) W(3) R(<&) W(4) R(>&) W(5) "},
      {"a2>b", "W(a2) R(>) W(b) "},
      {"12>b", "W(12) R(>) W(b) "},
      {"2 >b", "W(2) R(>) W(b) "},
      {"x\"q\"2>b", "W(x) W(q) R(2>) W(b) "},
      {"a>&b", "W(a) R(>&) W(b) "},
      {"echo>f", "ECHO R(>) W(f) "},
      {"pwd;cd..|set&", "PWD ';' CDUP '|' SET '&' "},
      {"&>f", "'&' R(>) W(f) "},
      {"\"a | b; c > d && e\"", "W(a | b; c > d && e) "},
      {"a\"<\"b", "W(a) W(<) W(b) "},
      // Substitution makes no operator.
      {"$(x)|y", "W() '|' W(y) "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

// Letters of the terminal's encoding are word characters; any other byte
// from 0x80 is unknown, each byte on its own. "привет" in each encoding, and
// one in the other's.
TEST_F(Scanner, LettersOfTheEncodingAreWordCharacters) {
  const std::string utf8 = "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
  const std::string koi8 = "\xd0\xd2\xc9\xd7\xc5\xd4";
  struct Case {
    std::string line;
    std::string tokens;
  };
  // The messages are written in the encoding whose letters are read.
  Swapped<msg::Charset> cs(msg::charset, msg::Charset::kUtf8);
  const Case utf8Cases[] = {
      {"echo " + utf8, "ECHO W(" + utf8 + ") "},
      {"ls -d \xd1\x84.txt", "W(ls) W(-d) W(\xd1\x84.txt) "},
      // Ё, é, the no-break space, and a letter of four bytes (U+10400).
      {"\xd0\x81\xc3\xa9\xc2\xa0\xf0\x90\x90\x80", "W(\xd0\x81\xc3\xa9\xc2\xa0\xf0\x90\x90\x80) "},
      // A keyword is a whole word: a letter after it makes it longer.
      {"echo\xd0\xb0", "W(echo\xd0\xb0) "},
      // A combining mark, a wide character, a C1 control, an overlong "/",
      // a surrogate, a noncharacter: each byte unknown, splitting the word.
      {"a\xcc\x81", "W(a) " + unknown('\xcc') + unknown('\x81')},
      {"\xe4\xb8\xad", unknown('\xe4') + unknown('\xb8') + unknown('\xad')},
      {"\xc2\x85", unknown('\xc2') + unknown('\x85')},
      {"\xc0\xaf", unknown('\xc0') + unknown('\xaf')},
      {"\xed\xa0\x80", unknown('\xed') + unknown('\xa0') + unknown('\x80')},
      {"\xef\xbf\xbe", unknown('\xef') + unknown('\xbf') + unknown('\xbe')},
      // Cut short at the end of the line.
      {"x\xd0", "W(x) " + unknown('\xd0')},
      // A backslash escapes a whole letter, or one byte that begins none.
      {"\\\xd0\xbf \\\xd0$nosuch", "W(\xd0\xbf) W(\xd0) "},
      // KOI8-R under UTF-8: 0xD0 begins a sequence that 0xD2 does not go on.
      {"\xd0\xd2", unknown('\xd0') + unknown('\xd2')},
  };
  for (const auto& c : utf8Cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
  msg::charset = msg::Charset::kKoi8r;
  const Case koi8Cases[] = {
      {"echo " + koi8, "ECHO W(" + koi8 + ") "},
      {"\xa3\xb3", "W(\xa3\xb3) "},
      // UTF-8 under KOI8-R: 0xD0 and 0xD1 are letters, the bytes after them not.
      {"\xd0\xbf\xd1\x80", "W(\xd0) " + unknown('\xbf') + "W(\xd1) " + unknown('\x80')},
  };
  for (const auto& c : koi8Cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

// A backslash makes the next character a word character and goes; in
// double quotes only before a double quote, a backslash or a "$".
TEST_F(Scanner, BackslashesEscapeOneCharacter) {
  const struct {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"a\\ b", "W(a b) "},
      {"\\\\", "W(\\) "},
      {"\\>x \\; \\&", "W(>x) W(;) W(&) "},
      {"\\\"q\\\"", "W(\"q\") "},
      {"\\#x \\~", "W(#x) W(~) "},
      // An escaped keyword is a word, as a quoted one is.
      {"\\echo ec\\ho", "W(echo) W(echo) "},
      // An escaped blank before an operator: the operator is a word character.
      {"a\\ + b", "W(a +) W(b) "},
      {"\\+ 1", "W(+) W(1) "},
      // At the end of the line the backslash is unknown, as before a newline.
      {"a\\", "W(a) " + unknown('\\')},
      {"a\\\nb", "W(a) " + unknown('\\') + "\nW(b) "},
      {"\"a\\\"b\"", "W(a\"b) "},
      {"\"a\\\\b\"", "W(a\\b) "},
      {"\"a\\b\\n\"", "W(a\\b\\n) "},
      {"\"\\\"\"", "W(\") "},
      // The escaped quote does not close: the string runs to the next one.
      {"\"a\\\" b", unknown('"') + "W(a\") W(b) "},
      {"\"\\\\\" x", "W(\\) W(x) "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

// A "#" that begins a word ends the scan of the line; in a word it is a
// character of it.
TEST_F(Scanner, CommentsBeginWhereAWordWould) {
  const struct {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"# all of it", ""},
      {"#", ""},
      {"echo a # b $(c \"", "ECHO W(a) "},
      {"echo\t#x", "ECHO "},
      {"echo a#b #c", "ECHO W(a#b) "},
      {"a& #x", "W(a) '&' "},
      {"a&#x", "W(a) '&' "},
      {"{#x", "'{' "},
      {"{ 1 }#x", "'{' W(1) '}' "},
      // After a quoted string it begins a word of its own, as any word there.
      {"\"a\"#b", "W(a) W(#b) "},
      {"\"a #b\"", "W(a #b) "},
      // A comment ends at a newline, which is written as ever.
      {"a #b\nc", "W(a) \nW(c) "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.tokens) << c.line;
}

TEST_F(Scanner, NewlinesAreCopiedToTheOutput) { EXPECT_EQ(scan("a\nb\n"), "W(a) \nW(b) \n"); }

TEST_F(Scanner, EndOfLineComesAgainOnEveryCall) {
  Capture capture;
  // As in the session's pipe, the write end stays open after the line.
  int fd[2];
  ASSERT_EQ(::pipe2(fd, O_CLOEXEC | O_NONBLOCK), 0);
  std::FILE* in = ::fdopen(fd[0], "r");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(::write(fd[1], "pwd", 3), 3);
  LineScan scanning(in);
  EXPECT_EQ(yylex(scanning), PWD);
  EXPECT_EQ(yylex(scanning), ENDLINE);
  EXPECT_EQ(yylex(scanning), ENDLINE);
  // The line is read once: input that comes later is no part of it.
  ASSERT_EQ(::write(fd[1], "echo", 4), 4);
  EXPECT_EQ(yylex(scanning), ENDLINE);
  std::fclose(in);
  ::close(fd[1]);
  EXPECT_EQ(capture.out(), "");
}

// Nothing of a line carries over into the next parse: not the unread rest
// after an `exit` (whose stand-in ends the parse), not a lookahead rejected by
// a syntax error.
TEST_F(Scanner, EachParseStartsAfresh) {
  EXPECT_EQ(run("exit a b c"), text(msg::kFarewell) + "<end 0>");
  EXPECT_EQ(run("echo x"), "x\n");
  EXPECT_EQ(run("echo a } b"), "a\n" + kParseErr);
  EXPECT_EQ(run("echo y"), "y\n");
}

}  // namespace
}  // namespace mavok::test
