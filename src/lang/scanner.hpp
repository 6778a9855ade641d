// The scanner: splits a command line into tokens.
#pragma once

#include <cstdio>
#include <string>

namespace mavok {

// Token codes: single-character tokens are the character's own code, named
// tokens are above 255, the end of the line is 0.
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
};

// The scanner's input: the current line, read to its end.
extern std::FILE* yyin;
// The text of the token last returned; for a WORD, after substitution.
extern std::string yytext;

// The scan of one line: the line, read whole from yyin at its first token,
// and how far the tokens have got into it. yyparse holds one for each line,
// so nothing of a line is left over for the next; yylex reads the one alive
// (there is one at a time).
struct LineScan {
  LineScan();
  ~LineScan();
  LineScan(const LineScan&) = delete;
  LineScan& operator=(const LineScan&) = delete;

  // Fills the line's input from yyin; on a read error writes
  // kLineUnreadable and ends the shell with status 2.
  void load();

  std::string input;
  std::size_t pos = 0;  // where the next token starts
  bool loaded = false;
  // An unknown character has been reported: what is left of the line is not
  // what was typed, so none of its commands may run from here on.
  bool unknownSeen = false;
};

// Returns the next token of the line being scanned, and ENDLINE at its end
// and ever after.
int yylex();

}  // namespace mavok
