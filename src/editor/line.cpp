#include "editor/line.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/charset.hpp"
#include "common/letters.hpp"
#include "editor/complete.hpp"
#include "editor/history.hpp"

namespace mavok {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kEnter = '\n';
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kBackspace = 127;
constexpr unsigned char kCtrlH = 8;
constexpr unsigned char kTab = '\t';
constexpr char kBell = 7;
// The first byte that ends a control sequence; those below it are its
// parameters and intermediates.
constexpr unsigned char kFinalMin = 0x40;
constexpr std::string_view kRight = "\x1b[C";

// The printable ASCII characters go into a line, and beyond them the
// letters of the terminal's encoding (letterbyte).
constexpr bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }
// What the word keys take for a word: letters and digits. Every byte of a
// character beyond ASCII in the line is part of a letter.
constexpr bool wordchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}
constexpr unsigned char ctrl(char c) { return static_cast<unsigned char>(c & 0x1f); }

}  // namespace

void LineEditor::begin(int columns, int erase) {
  held = false;
  esc = Esc::kNone;
  lost = false;
  tabbed = false;
  scroll = 0;
  cursor = 0;
  cmdbuf[0] = '\0';
  nbytes = 0;
  cmdlen = 0;
  npending = 0;
  promptw = prompt();
  // After the line is emptied: the window is fitted to what it holds.
  resize(columns);
  erasech = erase;
}

void LineEditor::resize(int columns) {
  termw = columns;
  winw = std::max(kMinWindow, columns - 1 - promptw);
  fillwindow();
}

// A window scrolled past text it now has room for fills up from the left.
void LineEditor::fillwindow() { scroll = std::max(0, std::min(scroll, cmdlen - winw)); }

void LineEditor::repaint() {
  showHeld();
  out += '\r';
  prompt();
  redraw();
}

void LineEditor::anew() {
  promptw = prompt();
  redraw();
}

int LineEditor::prompt() {
  showHeld();
  out += "$$ ";
  promptc = '$';
  return 3;
}

void LineEditor::printn(std::string_view s, int count) {
  if (count <= 0) return;
  std::size_t at = out.size();
  out.resize(at + s.size() * static_cast<std::size_t>(count));
  for (; count > 0; --count, at += s.size()) s.copy(out.data() + at, s.size());
}

int LineEditor::after(int off, int n) const {
  if (nbytes == cmdlen) return off + n;
  for (; n > 0 && off < nbytes; --n)
    off += charLength(static_cast<unsigned char>(cmdbuf[off]), msg::charset);
  return off + std::max(n, 0);
}

int LineEditor::indexOf(int offset) const {
  return nbytes == cmdlen ? offset : count(cmdbuf, offset);
}

int LineEditor::count(const char* s, int n) {
  int chars = 0;
  for (int off = 0; off < n; ++chars)
    off += charLength(static_cast<unsigned char>(s[off]), msg::charset);
  return chars;
}

void LineEditor::printrange(const char* s, int start, int end) {
  if (start < end)
    out.append(s + start, ::strnlen(s + start, static_cast<std::size_t>(end - start)));
}

// The window follows the cursor key by key, as a repaint per key would move
// it; only the painting waits. A repaint held before covers the whole row
// as this one does, so this one takes its place.
void LineEditor::redraw() {
  if (cursor < 0) cursor = 0;
  if (cursor > cmdlen) cursor = cmdlen;
  if (cursor < scroll) scroll = cursor;
  if (scroll + winw < cursor) scroll = cursor - winw;
  held = true;
  heldAt = out.size();
}

// The bells after the held place stay after the repaint, as they were
// written after it.
void LineEditor::showHeld() {
  if (!held) return;
  held = false;
  const std::size_t at = std::min(heldAt, out.size());
  const std::size_t bells = out.size() - at;
  drawLine();
  std::rotate(out.begin() + static_cast<std::ptrdiff_t>(at),
              out.begin() + static_cast<std::ptrdiff_t>(at + bells), out.end());
}

void LineEditor::drawLine() {
  // Only single column steps move the cursor: terminals of every kind
  // understand them, and the editor never needs to know the row it is on.
  out += '\r';
  printn(kRight, promptw - 2);
  out += scroll != 0 ? '<' : promptc;
  out += kRight;
  out += "\x1b[K";
  // Whole characters only: the window's ends are counted in them.
  const int first = at(scroll);
  printrange(cmdbuf, first, after(first, std::min(scroll + winw, cmdlen) - scroll));
  out += kRight;
  out += scroll + winw < cmdlen ? '>' : ' ';
  out += '\r';
  printn(kRight, promptw + cursor - scroll);
}

void LineEditor::inschar(unsigned char c) {
  if (c >= 0x80) {
    letterbyte(c);
    return;
  }
  // A control key that means nothing here is dropped; text the line cannot
  // take is lost, since what runs would not be what was typed.
  if (!printable(c)) return;
  const char ch = static_cast<char>(c);
  insertchar(&ch, 1);
}

// A character cut by the end of a read waits here for its next byte; a
// byte that does not go on with it loses it (key()).
void LineEditor::letterbyte(unsigned char c) {
  pending[npending++] = static_cast<char>(c);
  const Letter l = letterAt({pending, static_cast<std::size_t>(npending)}, msg::charset);
  if (l.fit == Fit::kPrefix) return;
  const int n = std::exchange(npending, 0);
  if (l.fit == Fit::kLetter) insertchar(pending, n);
  else loseinput();
}

void LineEditor::insertchar(const char* bytes, int n) {
  if (cmdlen >= kMaxLine) {
    loseinput();
    return;
  }
  const int off = at(cursor);
  std::memmove(cmdbuf + off + n, cmdbuf + off, static_cast<std::size_t>(nbytes - off) + 1);
  std::memcpy(cmdbuf + off, bytes, static_cast<std::size_t>(n));
  nbytes += n;
  ++cmdlen;
  ++cursor;
  redraw();
}

void LineEditor::delchar() {
  if (cursor >= cmdlen) return;
  const int off = at(cursor);
  const int n = after(off, 1) - off;
  std::memmove(cmdbuf + off, cmdbuf + off + n, static_cast<std::size_t>(nbytes - off - n) + 1);
  nbytes -= n;
  --cmdlen;
  // A scrolled window fills up again from the left, and the cursor keeps its
  // column on the screen: the text slides right under it, so it ends on the
  // character before the one deleted, which is what the user then sees.
  if (scroll != 0 && cmdlen - scroll < winw) {
    --scroll;
    --cursor;
  }
  redraw();
}

void LineEditor::load(const char* entry) {
  if (!entry) return;
  std::size_t n = ::strnlen(entry, kMaxLineBytes);
  std::memcpy(cmdbuf, entry, n);
  cmdbuf[n] = '\0';
  nbytes = static_cast<int>(n);
  cmdlen = count(cmdbuf, nbytes);
  cursor = 0;
  scroll = 0;
  redraw();
}

// One bell for the first loss tells the user while they type; the line
// itself shows nothing of what it did not take.
void LineEditor::loseinput() {
  if (lost) return;
  lost = true;
  out += kBell;
}

Step LineEditor::key(unsigned char byte, bool alone) {
  const Step step = act(byte, alone);
  if (step != Step::kMore) showHeld();
  return step;
}

Step LineEditor::act(unsigned char byte, bool alone) {
  afterTab = std::exchange(tabbed, false);
  if (npending > 0) {
    if (letters::isContinuation(byte)) {
      letterbyte(byte);
      return Step::kMore;
    }
    // Cut short: the character is lost, and this byte is a key of its own.
    npending = 0;
    loseinput();
  }
  // A Tab in a paste would complete a word the paste never held.
  if (byte == kTab && !alone && esc == Esc::kNone) {
    loseinput();
    return Step::kMore;
  }
  if (esc != Esc::kNone) {
    // Terminals put only these bytes in a sequence: any other is a key
    // typed after one that was cut short, and counts as that key; but
    // DEL right after ESC is Alt-Backspace.
    if (printable(byte)) {
      escapekey(byte);
      return Step::kMore;
    }
    const bool alt = esc == Esc::kEsc && byte == kBackspace;
    esc = Esc::kNone;
    if (alt) return killWordBack();
  }
  // The terminal's erase character, whatever it is, is Backspace.
  if (erasech >= 0 && byte == erasech) return backspace();
  return plainkey(byte);
}

// The keys that are one byte of their own; every other byte is text.
struct LineEditor::Binding {
  unsigned char byte;
  Action act;
};
constexpr LineEditor::Binding LineEditor::kBindings[] = {
    {kEnter, &LineEditor::enter},          {kCtrlD, &LineEditor::quit},
    {kBackspace, &LineEditor::backspace},  {kCtrlH, &LineEditor::backspace},
    {kEsc, &LineEditor::escape},           {ctrl('A'), &LineEditor::startOfLine},
    {ctrl('E'), &LineEditor::endOfLine},   {ctrl('B'), &LineEditor::back},
    {ctrl('F'), &LineEditor::forward},     {ctrl('P'), &LineEditor::older},
    {ctrl('N'), &LineEditor::newer},       {ctrl('K'), &LineEditor::killToEnd},
    {ctrl('U'), &LineEditor::killToStart}, {ctrl('W'), &LineEditor::killBlanksAndWord},
    {ctrl('Y'), &LineEditor::yank},        {ctrl('L'), &LineEditor::clearScreen},
    {kTab, &LineEditor::completeWord},
};

// The keys that are ESC and one byte, as terminals send a key typed with Alt.
constexpr LineEditor::Binding LineEditor::kAltBindings[] = {
    {'b', &LineEditor::wordBack},
    {'f', &LineEditor::wordForward},
    {'d', &LineEditor::killWordForward},
};

Step LineEditor::plainkey(unsigned char byte) {
  for (const Binding& b : kBindings)
    if (b.byte == byte) return (this->*b.act)();
  inschar(byte);
  return Step::kMore;
}

Step LineEditor::enter() {
  if (!lost) return Step::kEnter;
  lost = false;
  return Step::kLost;
}

Step LineEditor::quit() { return Step::kQuit; }

Step LineEditor::backspace() {
  if (cursor > 0) {
    --cursor;
    delchar();
  }
  return Step::kMore;
}

Step LineEditor::escape() {
  esc = Esc::kEsc;
  return Step::kMore;
}

Step LineEditor::older() {
  if (history) load(history->prevhist());
  return Step::kMore;
}

Step LineEditor::newer() {
  if (history) load(history->nexthist());
  return Step::kMore;
}

// The repaint brings a cursor one past either end back.
Step LineEditor::moveto(int to) {
  cursor = to;
  redraw();
  return Step::kMore;
}

Step LineEditor::left() { return moveto(cursor - 1); }
Step LineEditor::right() { return moveto(cursor + 1); }
Step LineEditor::home() { return moveto(0); }
Step LineEditor::end() { return moveto(cmdlen); }

Step LineEditor::deleteKey() {
  delchar();
  return Step::kMore;
}

Step LineEditor::moveonly(int to) {
  to = std::clamp(to, 0, cmdlen);
  if (to == cursor) return Step::kMore;
  return moveto(to);
}

Step LineEditor::startOfLine() { return moveonly(0); }
Step LineEditor::endOfLine() { return moveonly(cmdlen); }
Step LineEditor::back() { return moveonly(cursor - 1); }
Step LineEditor::forward() { return moveonly(cursor + 1); }
Step LineEditor::wordBack() { return moveonly(wordStart()); }
Step LineEditor::wordForward() { return moveonly(wordEnd()); }

// The word keys walk bytes: every byte that is no word character is ASCII,
// so where a run of word characters ends is where a character begins.
int LineEditor::wordStart() const {
  int b = at(cursor);
  while (b > 0 && !wordchar(cmdbuf[b - 1])) --b;
  while (b > 0 && wordchar(cmdbuf[b - 1])) --b;
  return indexOf(b);
}

int LineEditor::wordEnd() const {
  int b = at(cursor);
  while (b < nbytes && !wordchar(cmdbuf[b])) ++b;
  while (b < nbytes && wordchar(cmdbuf[b])) ++b;
  return indexOf(b);
}

Step LineEditor::cut(int from, int to, bool keep) {
  if (from >= to) return Step::kMore;
  const int bfrom = at(from), bto = after(bfrom, to - from);
  if (keep) {
    nkilled = bto - bfrom;
    std::memcpy(killed, cmdbuf + bfrom, static_cast<std::size_t>(nkilled));
  }
  std::memmove(cmdbuf + bfrom, cmdbuf + bto, static_cast<std::size_t>(nbytes - bto) + 1);
  nbytes -= bto - bfrom;
  cmdlen -= to - from;
  cursor = from;
  fillwindow();
  redraw();
  return Step::kMore;
}

Step LineEditor::killToEnd() { return cut(cursor, cmdlen, true); }
Step LineEditor::killToStart() { return cut(0, cursor, true); }

Step LineEditor::killBlanksAndWord() {
  int b = at(cursor);
  while (b > 0 && cmdbuf[b - 1] == ' ') --b;
  while (b > 0 && cmdbuf[b - 1] != ' ') --b;
  return cut(indexOf(b), cursor, true);
}

Step LineEditor::killWordForward() { return cut(cursor, wordEnd(), true); }
Step LineEditor::killWordBack() { return cut(wordStart(), cursor, false); }

// As if the text were typed, with one repaint: what does not fit is lost.
void LineEditor::insert(std::string_view text) {
  // The characters that fit, and their bytes, in one walk.
  const int size = static_cast<int>(text.size());
  int fits = 0, bytes = 0;
  for (; fits < kMaxLine - cmdlen && bytes < size; ++fits)
    bytes +=
        charLength(static_cast<unsigned char>(text[static_cast<std::size_t>(bytes)]), msg::charset);
  bytes = std::min(bytes, size);
  if (fits > 0) {
    const int off = at(cursor);
    std::memmove(cmdbuf + off + bytes, cmdbuf + off, static_cast<std::size_t>(nbytes - off) + 1);
    std::memcpy(cmdbuf + off, text.data(), static_cast<std::size_t>(bytes));
    nbytes += bytes;
    cmdlen += fits;
    cursor += fits;
    redraw();
  }
  if (bytes < size) loseinput();
}

Step LineEditor::yank() {
  insert({killed, static_cast<std::size_t>(nkilled)});
  return Step::kMore;
}

// The prompt and the line on a screen of their own, as after a continue.
Step LineEditor::clearScreen() {
  showHeld();
  out += "\x1b[H\x1b[2J";
  repaint();
  return Step::kMore;
}

Step LineEditor::completeWord() {
  tabbed = true;
  const auto here = static_cast<std::size_t>(at(cursor));
  const Completion c = complete(line(), here, source);
  found = c.names.size();
  const std::string more = growth(c, here - c.start);
  if (!more.empty()) {
    insert(more);
    return Step::kMore;
  }
  if (!afterTab || found == 0) {
    out += kBell;
    return Step::kMore;
  }
  if (found > kListMax) return Step::kTooMany;
  // Below the line as the keys before left it.
  showHeld();
  out += '\n';
  out += columns(c.names, termw > 0 ? termw : kDefaultColumns);
  anew();
  return Step::kMore;
}

// A sequence is read to its end and then acted on or dropped whole, so that
// none of it is ever taken for typed text.
void LineEditor::escapekey(unsigned char byte) {
  switch (esc) {
    case Esc::kEsc:
      ncollected = 0;
      overlong = false;
      esc = byte == '[' ? Esc::kControl : byte == 'O' ? Esc::kSingle : Esc::kNone;
      if (esc == Esc::kNone)
        for (const Binding& b : kAltBindings)
          if (b.byte == byte) (this->*b.act)();
      return;
    case Esc::kSingle:
      esc = Esc::kNone;
      sequence(byte, {});
      return;
    case Esc::kControl:
      if (byte < kFinalMin) {
        if (ncollected < kKeySequenceMax) collected[ncollected++] = static_cast<char>(byte);
        else overlong = true;
        return;
      }
      esc = Esc::kNone;
      if (!overlong) sequence(byte, {collected, static_cast<std::size_t>(ncollected)});
      return;
    case Esc::kNone: return;
  }
}

// The keys that come as a complete sequence: its parameter bytes and its
// final byte. ESC O and a byte is the sequence of that final byte alone.
struct LineEditor::SequenceBinding {
  std::string_view params;
  unsigned char final;
  Action act;
};
constexpr LineEditor::SequenceBinding LineEditor::kSequences[] = {
    {"", 'A', &LineEditor::older},
    {"", 'B', &LineEditor::newer},
    {"", 'C', &LineEditor::right},
    {"", 'D', &LineEditor::left},
    {"", 'H', &LineEditor::home},
    {"", 'F', &LineEditor::end},
    {"1", '~', &LineEditor::home},
    {"7", '~', &LineEditor::home},
    {"4", '~', &LineEditor::end},
    {"8", '~', &LineEditor::end},
    {"3", '~', &LineEditor::deleteKey},
    // Alt and Ctrl with Left and Right: a word at a time.
    {"1;3", 'D', &LineEditor::wordBack},
    {"1;3", 'C', &LineEditor::wordForward},
    {"1;5", 'D', &LineEditor::wordBack},
    {"1;5", 'C', &LineEditor::wordForward},
};

// Every sequence the table does not name is a key the editor has no use for.
void LineEditor::sequence(unsigned char final, std::string_view params) {
  for (const SequenceBinding& b : kSequences)
    if (b.final == final && b.params == params) {
      (this->*b.act)();
      return;
    }
}

}  // namespace mavok
