// The scanner: splits a command line into tokens.
#pragma once

#include <cstdio>
#include <string>

namespace mavok {

// Token codes: single-character tokens are the character's own code, named
// tokens are above 255, the end of the line is 0.
enum Token : int {
  END = 0,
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

// Returns the next token, and END at the end of the input and ever after.
int yylex();
// Forgets the rest of the current line's input.
void scanreset();

}  // namespace mavok
