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
      {"exit#", "EXIT " + unknown('#')},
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
  const std::string others = "#[\\]~`\x01\x7f\x80\xff";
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
      {"a 2>&1 1>&2 0<&3 <&4 >&5", "W(a) R(2>&) W(1) R(1>&) W(2) R(0<&) W(3) R(<&) W(4) R(>&) W(5) "},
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
