// The terminal line editor.
#pragma once

namespace mavok {

class NameSource;

// Edits one line on the terminal and returns it: 0 to 127 printable
// characters, NUL-terminated, without the newline. The storage is the
// editor's and is overwritten by the next call. When the line could not take
// all that was typed, Enter first warns on standard error and shows the line
// again; the next Enter returns it. Ctrl-D, and the end of standard input or
// a read error on it, end the lines: null, unless the session's `mayEnd`
// holds them (below).
const char* getcmd();

// What the session does around the lines: `beforePrompt` runs just before
// each prompt is written; `mayEnd` says whether Ctrl-D (or the end of input)
// may end the shell, and when not has said why: the line is then dropped,
// and getcmd returns it empty.
struct LineHooks {
  void (*beforePrompt)();
  bool (*mayEnd)();
};
extern LineHooks lineHooks;

// Gives the terminal back with the attributes the last line found there, and
// the signal mask as it was before: the lines leave both as they edit under
// until a program runs or the shell ends, which calls this. The next getcmd
// takes them again.
void leaveterminal();

// Tells the editor that the line it returned runs a program in the
// foreground. The program's output may end without a newline, so the next
// line makes sure it begins on a row of its own.
void foregroundran();

// Where Tab finds the commands and the variables; files it finds itself.
void completewith(NameSource& names);

}  // namespace mavok
