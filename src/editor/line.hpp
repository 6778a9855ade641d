// The editing state machine behind getcmd: the line, its cursor and its
// sideways-scrolled window, fed one key byte at a time. It knows nothing of
// terminals; what it paints collects in `out` for the caller to write.
#pragma once

#include <string>
#include <string_view>

#include "common/limits.hpp"

namespace mavok {

struct History;
class NameSource;

// What a key byte asks of the caller.
enum class Step {
  kMore,   // go on reading keys
  kEnter,  // the line is finished
  kQuit,   // Ctrl-D: the shell ends
  // Enter on a line that lost some of what was typed: the line is not
  // finished; the caller warns below it and then calls anew().
  kLost,
  // Tab again with more names than a list shows: the caller says how many
  // (namesFound()) below the line and then calls anew().
  kTooMany,
};

class LineEditor {
 public:
  // `hist` answers Up and Down; without one those keys give nothing.
  explicit LineEditor(History* hist = nullptr);

  // Where Tab finds commands and variables, and how wide the screen is for
  // a list (0 or less: unknown). Without them Tab finds files only, and
  // lists across 80 columns.
  void completeFrom(NameSource* names, int (*width)()) {
    source = names;
    screenWidth = width;
  }

  // Empties the line and writes the prompt, with no repaint yet.
  void begin();
  Step key(unsigned char byte);
  // Writes the prompt and the whole line again, over whatever the row of the
  // cursor shows: for a screen that others wrote on while the shell was
  // stopped.
  void repaint();
  // Writes the prompt and the line again on the row the cursor has just
  // reached, after the warning of kLost; the cursor stays where it was.
  void anew();

  std::string_view line() const { return {cmdbuf, static_cast<std::size_t>(cmdlen)}; }
  const char* c_str() const { return cmdbuf; }
  int length() const { return cmdlen; }
  int cursorAt() const { return cursor; }
  int scrolledBy() const { return scroll; }
  // Whether typed text was lost since the prompt or the last warning.
  bool lostInput() const { return lost; }
  // How many names the last Tab found.
  std::size_t namesFound() const { return found; }

  // Everything painted since the caller last took it. Taking it with clear()
  // keeps its storage, so painting allocates only while it grows.
  std::string out;

 private:
  // How far an escape sequence has been read: ESC alone, a control
  // sequence (ESC [) up to its final byte, or ESC O and its one byte.
  enum class Esc { kNone, kEsc, kControl, kSingle };

  int prompt();
  void redraw();
  void inschar(unsigned char c);
  void delchar();
  void load(const char* entry);
  void printn(std::string_view s, int count);
  void printrange(const char* s, int start, int end);
  void loseinput();
  Step tab(bool again);
  void insert(std::string_view text);
  Step plainkey(unsigned char byte);
  void escapekey(unsigned char byte);
  void sequence(unsigned char final, std::string_view params);

  char cmdbuf[kMaxLine + 1] = {};
  int cmdlen = 0;
  int cursor = 0;
  int scroll = 0;
  int promptw = 0;
  int winw = 0;
  char promptc = '$';

  bool lost = false;
  bool tabbed = false;  // the last key was Tab
  std::size_t found = 0;
  NameSource* source = nullptr;
  int (*screenWidth)() = nullptr;

  Esc esc = Esc::kNone;
  // The parameter and intermediate bytes of a control sequence; one that
  // brings more is dropped whole.
  char collected[kKeySequenceMax] = {};
  int ncollected = 0;
  bool overlong = false;
  History* history;
};

}  // namespace mavok
