// The scanner: splits a command line into tokens.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mavok {

// Token codes: single-character tokens ("|", ";" and "&" among them) are
// the character's own code, named tokens are above 255, the end of the line
// is 0.
enum Token : int {
  ENDLINE = 0,
  WORD = 258,
  EXIT,
  PWD,
  CD,
  CDUP,
  ECHO,
  SET,
  UNSET,
  GETENV,
  SETENV,
  SIN,
  COS,
  ANDAND,    // "&&"
  OROR,      // "||"
  REDIRECT,  // "<", ">", ">>", ">&", "<&", each after an optional digit
};

// The parser's input: the current line, read to its end.
extern std::FILE* yyin;
// The text of the token last returned; for a WORD, after substitution.
extern std::string yytext;

// The scan of one line: the line, read whole from its stream at the first
// token, and how far the tokens have got into it. The parser holds one for
// each line, so nothing of a line is left over for the next.
class LineScan {
 public:
  explicit LineScan(std::FILE* in) : in_(in) {}
  LineScan(const LineScan&) = delete;
  LineScan& operator=(const LineScan&) = delete;

  // Whether the next token, blanks skipped, begins with an operator of the
  // lists, pipelines and redirections; nothing is scanned for it.
  bool operatorAhead() const;

 private:
  friend int yylex(LineScan& line);
  friend int scanToken(LineScan& line);
  // Fills the line's input from the stream; on a read error writes
  // kLineUnreadable and ends the shell with status 2.
  void load();

  std::FILE* in_;
  std::string input_;
  std::size_t pos_ = 0;  // where the next token starts
  bool loaded_ = false;
  bool afterOperator_ = false;  // the last token was an operator: a "#" begins a word
};

// Returns the next token of `line`, and ENDLINE at its end and ever after.
// An unknown character is reported, skipped and marked in lineState.
int yylex(LineScan& line);
// yylex without what it remembers of the token it returns.
int scanToken(LineScan& line);
// The name of the built-in whose keyword is `token`; empty for any other.
std::string_view builtinName(int token);

}  // namespace mavok
