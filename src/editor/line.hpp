// The editing state machine behind getcmd: the line, its cursor and its
// sideways-scrolled window, fed one key byte at a time. It knows nothing of
// terminals; what it paints collects in `out` for the caller to write.
//
// Keys that come in one read (a paste, a fast typist, a sequence with its
// neighbours) are acted on one by one, but the line is painted once, when
// the caller says the read is used up (endOfRead): a repaint that only the
// next one would cover is never written. Everything else a key writes (a
// bell, a list, the prompt) goes out where and when it did, so the screen
// after every read is the one that a repaint per key would leave.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/letters.hpp"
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
  explicit LineEditor(History* hist = nullptr) : history(hist) {}

  // Where Tab finds commands and variables; without one it finds files only.
  void completeFrom(NameSource* names) { source = names; }

  // Empties the line and writes the prompt, with no repaint yet. `columns`
  // is the terminal's width (resize); `erase` a byte that acts as
  // Backspace beside Ctrl-H and DEL, -1 for none.
  void begin(int columns, int erase = -1);
  // A key byte. A step other than kMore comes with the line painted in
  // `out` as it stands, for the caller to write below it. `alone`: the byte
  // came in a read of its own, not with others (a paste, or keys queued
  // behind it); only a Tab alone completes.
  Step key(unsigned char byte, bool alone = true);
  // The keys of one read are used up: the repaint the line holds goes into
  // `out`, where it belongs among what was written since.
  void endOfRead() { showHeld(); }
  // Whether a repaint waits for endOfRead.
  bool repaintHeld() const { return held; }
  // The window becomes what the prompt leaves of `columns`, a mark's column
  // kept free, and never less than kMinWindow: on a terminal narrower than
  // that the line wraps. A window scrolled past text it now has room for
  // shows more of it from the left. Nothing is painted.
  void resize(int columns);
  // Writes the prompt and the whole line again, over whatever the row of the
  // cursor shows: for a screen that others wrote on while the shell was
  // stopped.
  void repaint();
  // Writes the prompt and the line again on the row the cursor has just
  // reached, after the warning of kLost; the cursor stays where it was.
  void anew();

  std::string_view line() const { return {cmdbuf, static_cast<std::size_t>(nbytes)}; }
  const char* c_str() const { return cmdbuf; }
  // In characters, as the cursor and the window count.
  int length() const { return cmdlen; }
  int cursorAt() const { return cursor; }
  int scrolledBy() const { return scroll; }
  int window() const { return winw; }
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

  // What a key does. The keys are bound in three tables in line.cpp: bytes
  // of their own, a byte after ESC, and complete escape sequences.
  using Action = Step (LineEditor::*)();
  struct Binding;
  struct SequenceBinding;
  static const Binding kBindings[];
  static const Binding kAltBindings[];
  static const SequenceBinding kSequences[];

  Step enter();
  Step quit();
  Step backspace();
  Step escape();
  Step older();
  Step newer();
  Step left();
  Step right();
  Step home();
  Step end();
  Step deleteKey();
  // The keys of the line editors that came before: each changes the line
  // or the cursor and repaints once, or writes nothing.
  Step startOfLine();
  Step endOfLine();
  Step back();
  Step forward();
  Step wordBack();
  Step wordForward();
  Step killToEnd();
  Step killToStart();
  Step killBlanksAndWord();
  Step killWordForward();
  Step killWordBack();
  Step yank();
  Step clearScreen();
  // The word before the cursor grows by what the names for it share; a
  // second Tab in a row, when that is nothing, lists them.
  Step completeWord();

  int prompt();
  // The cursor and the window settled, and the line's repaint held until
  // the read is used up or something else is written.
  void redraw();
  // Writes the held repaint, ahead of the bells written since it was held.
  void showHeld();
  void drawLine();
  Step act(unsigned char byte, bool alone);
  void fillwindow();
  void inschar(unsigned char c);
  // A byte of a character beyond ASCII: it waits for the rest, or is lost.
  void letterbyte(unsigned char c);
  // One character of `n` bytes put in at the cursor, or lost when the line
  // is full.
  void insertchar(const char* bytes, int n);
  void delchar();
  // Where the character at `index` begins in cmdbuf, and which character
  // begins at byte `offset`: the same number for a line of ASCII.
  int at(int index) const { return after(0, index); }
  int indexOf(int offset) const;
  // Where the character `n` on from the one at byte `off` begins: a walk
  // that goes on from where another ended rather than from the start.
  int after(int off, int n) const;
  // The characters that `n` bytes from `s` hold.
  static int count(const char* s, int n);
  void load(const char* entry);
  void printn(std::string_view s, int count);
  void printrange(const char* s, int start, int end);
  void loseinput();
  // Puts `text` in at the cursor as typing it would.
  void insert(std::string_view text);
  Step plainkey(unsigned char byte);
  void escapekey(unsigned char byte);
  void sequence(unsigned char final, std::string_view params);
  // The cursor put at `to`, and the line repainted.
  Step moveto(int to);
  // The same, but no repaint when the cursor is there already.
  Step moveonly(int to);
  // Where a word move from the cursor lands: a word is a run of letters
  // (any character beyond ASCII among them) and digits.
  int wordStart() const;
  int wordEnd() const;
  // Deletes the text from `from` to `to` and repaints; when `keep`, what
  // it deleted is what Ctrl-Y inserts next. Nothing when it is empty.
  Step cut(int from, int to, bool keep);

  // The line's bytes: kMaxLine characters take at most kMaxLineBytes.
  char cmdbuf[kMaxLineBytes + 1] = {};
  int nbytes = 0;
  int cmdlen = 0;  // characters
  // The bytes of a character a read ended inside of, waiting for the rest.
  char pending[kMaxCharBytes] = {};
  int npending = 0;
  int cursor = 0;
  int scroll = 0;
  int promptw = 0;
  int winw = 0;
  int termw = 0;  // the terminal's width, as begin() and resize() were told
  char promptc = '$';
  int erasech = -1;

  // What the last Ctrl-K, Ctrl-U, Ctrl-W or Alt-D deleted, for Ctrl-Y; it
  // outlives the line.
  char killed[kMaxLineBytes] = {};
  int nkilled = 0;  // bytes

  // A repaint is owed, at `heldAt` in `out`: only bells come after it.
  bool held = false;
  std::size_t heldAt = 0;

  bool lost = false;
  // Whether this key is Tab, and whether the one before it was.
  bool tabbed = false;
  bool afterTab = false;
  std::size_t found = 0;
  NameSource* source = nullptr;

  Esc esc = Esc::kNone;
  // The parameter and intermediate bytes of a control sequence; one that
  // brings more is dropped whole.
  char collected[kKeySequenceMax] = {};
  int ncollected = 0;
  bool overlong = false;
  History* history = nullptr;
};

}  // namespace mavok
