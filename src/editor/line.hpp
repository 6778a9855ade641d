// The editing state machine behind getcmd: the line, its cursor and its
// sideways-scrolled window, fed one key byte at a time. It knows nothing of
// terminals; what it paints collects in `out` for the caller to write.
#pragma once

#include <string>
#include <string_view>

#include "common/limits.hpp"

namespace mavok {

struct History;

// What a key byte asks of the caller.
enum class Step {
  kMore,   // go on reading keys
  kEnter,  // the line is finished
  kQuit,   // Ctrl-D: the shell ends
};

class LineEditor {
 public:
  // `hist` answers Up and Down; without one those keys give nothing.
  explicit LineEditor(History* hist = nullptr);

  // Empties the line and writes the prompt, with no repaint yet.
  void begin();
  Step key(unsigned char byte);
  // Writes the prompt and the whole line again, over whatever the row of the
  // cursor shows: for a screen that others wrote on while the shell was
  // stopped.
  void repaint();

  std::string_view line() const { return {cmdbuf, static_cast<std::size_t>(cmdlen)}; }
  const char* c_str() const { return cmdbuf; }
  int length() const { return cmdlen; }
  int cursorAt() const { return cursor; }
  int scrolledBy() const { return scroll; }

  // Everything painted since the caller last took it. Taking it with clear()
  // keeps its storage, so painting allocates only while it grows.
  std::string out;

 private:
  // How far an escape sequence has been read.
  enum class Esc { kNone, kEsc, kBracket, kTilde };

  int prompt();
  void redraw();
  void inschar(unsigned char c);
  void delchar();
  void load(const char* entry);
  void printn(std::string_view s, int count);
  void printrange(const char* s, int start, int end);
  Step plainkey(unsigned char byte);
  void escapekey(unsigned char byte);

  char cmdbuf[kMaxLine + 1] = {};
  int cmdlen = 0;
  int cursor = 0;
  int scroll = 0;
  int promptw = 0;
  int winw = 0;
  char promptc = '$';

  Esc esc = Esc::kNone;
  unsigned char selector = 0;  // the byte after "ESC [" that wants a "~"
  History* history;
};

}  // namespace mavok
