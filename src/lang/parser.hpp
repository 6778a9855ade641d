// The parser: recognises one command per line and runs it while it reads.
#pragma once

#include "common/text.hpp"

namespace mavok {

class LineScan;

// Scans, parses and runs one line from yyin, on the line state runline
// cleared. Returns 0 when the line was accepted, 1 after a syntax error, 2
// when an expression nested deeper than the parser goes ("parser stack
// overflow").
int yyparse();

// Drains the rest of the line through the scanner, then writes `message`, a
// text of the catalog ("mavok: parse error\n"), to standard error.
void yyerror(LineScan& line, msg::Message message);

}  // namespace mavok
