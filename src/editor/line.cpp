#include "editor/line.hpp"

#include <algorithm>
#include <cstring>

#include "editor/complete.hpp"
#include "editor/history.hpp"

namespace mavok {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kEnter = '\n';
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kBackspace = 127;
constexpr unsigned char kTab = '\t';
constexpr char kBell = 7;
// The first byte that ends a control sequence; those below it are its
// parameters and intermediates.
constexpr unsigned char kFinalMin = 0x40;
constexpr std::string_view kRight = "\x1b[C";
// The width a list is laid out for when the terminal does not say.
constexpr int kDefaultWidth = 80;

// Only the POSIX locale's printable characters go into a line.
constexpr bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

}  // namespace

LineEditor::LineEditor(History* hist) : history(hist) {}

void LineEditor::begin() {
  esc = Esc::kNone;
  lost = false;
  tabbed = false;
  scroll = 0;
  cursor = 0;
  cmdbuf[0] = '\0';
  promptw = prompt();
  winw = kPaintColumns - promptw;
  cmdlen = 0;
}

void LineEditor::repaint() {
  out += '\r';
  prompt();
  redraw();
}

void LineEditor::anew() {
  promptw = prompt();
  redraw();
}

int LineEditor::prompt() {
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

void LineEditor::printrange(const char* s, int start, int end) {
  if (start < end)
    out.append(s + start, ::strnlen(s + start, static_cast<std::size_t>(end - start)));
}

void LineEditor::redraw() {
  if (cursor < 0) cursor = 0;
  if (cursor > cmdlen) cursor = cmdlen;
  if (cursor < scroll) scroll = cursor;
  if (scroll + winw < cursor) scroll = cursor - winw;

  // Only single column steps move the cursor: terminals of every kind
  // understand them, and the editor never needs to know the screen size.
  out += '\r';
  printn(kRight, promptw - 2);
  out += scroll != 0 ? '<' : promptc;
  out += kRight;
  out += "\x1b[K";
  printrange(cmdbuf, scroll, scroll + winw);
  out += kRight;
  out += scroll + winw < cmdlen ? '>' : ' ';
  out += '\r';
  printn(kRight, promptw + cursor - scroll);
}

void LineEditor::inschar(unsigned char c) {
  if (!printable(c) || cmdlen >= kMaxLine) {
    // Text the line cannot take, as against a control key that means
    // nothing here: what runs would not be what was typed.
    if (printable(c) || c >= 0x80) loseinput();
    return;
  }
  std::memmove(cmdbuf + cursor + 1, cmdbuf + cursor, static_cast<std::size_t>(cmdlen - cursor) + 1);
  cmdbuf[cursor] = static_cast<char>(c);
  ++cmdlen;
  ++cursor;
  redraw();
}

void LineEditor::delchar() {
  if (cursor >= cmdlen) return;
  std::memmove(cmdbuf + cursor, cmdbuf + cursor + 1, static_cast<std::size_t>(cmdlen - cursor));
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
  std::size_t n = ::strnlen(entry, kMaxLine);
  std::memcpy(cmdbuf, entry, n);
  cmdbuf[n] = '\0';
  cmdlen = static_cast<int>(n);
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

Step LineEditor::key(unsigned char byte) {
  const bool again = tabbed;
  tabbed = false;
  if (esc != Esc::kNone) {
    // Terminals put only these bytes in a sequence: any other is a key
    // typed after one that was cut short, and counts as that key.
    if (printable(byte)) {
      escapekey(byte);
      return Step::kMore;
    }
    esc = Esc::kNone;
  }
  if (byte == kTab) {
    tabbed = true;
    return tab(again);
  }
  return plainkey(byte);
}

// The word grows by what all the names share; a second Tab in a row, when
// that is nothing, shows them.
Step LineEditor::tab(bool again) {
  const Completion c = complete(line(), static_cast<std::size_t>(cursor), source);
  found = c.names.size();
  const std::string more = growth(c, static_cast<std::size_t>(cursor) - c.start);
  if (!more.empty()) {
    insert(more);
    return Step::kMore;
  }
  if (!again || found == 0) {
    out += kBell;
    return Step::kMore;
  }
  if (found > kListMax) return Step::kTooMany;
  const int width = screenWidth ? screenWidth() : 0;
  out += '\n';
  out += columns(c.names, width > 0 ? width : kDefaultWidth);
  anew();
  return Step::kMore;
}

// As typing it would: what the line has no room for is lost.
void LineEditor::insert(std::string_view text) {
  const int room = kMaxLine - cmdlen;
  const int n = std::min(static_cast<int>(text.size()), room);
  if (n > 0) {
    std::memmove(cmdbuf + cursor + n, cmdbuf + cursor,
                 static_cast<std::size_t>(cmdlen - cursor) + 1);
    std::memcpy(cmdbuf + cursor, text.data(), static_cast<std::size_t>(n));
    cmdlen += n;
    cursor += n;
    redraw();
  }
  if (n < static_cast<int>(text.size())) loseinput();
}

Step LineEditor::plainkey(unsigned char byte) {
  switch (byte) {
    case kEnter:
      if (!lost) return Step::kEnter;
      lost = false;
      return Step::kLost;
    case kCtrlD: return Step::kQuit;
    case kBackspace:
      if (cursor > 0) {
        --cursor;
        delchar();
      }
      break;
    case kEsc: esc = Esc::kEsc; break;
    default: inschar(byte);
  }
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

// The keys of a complete sequence, by its final byte and what came before
// it; every other sequence is a key the editor has no use for.
void LineEditor::sequence(unsigned char final, std::string_view params) {
  if (params.empty()) {
    switch (final) {
      case 'A':
        if (history) load(history->prevhist());
        return;
      case 'B':
        if (history) load(history->nexthist());
        return;
      case 'C': ++cursor; break;
      case 'D': --cursor; break;
      case 'H': cursor = 0; break;
      case 'F': cursor = cmdlen; break;
      default: return;
    }
    redraw();
    return;
  }
  if (final != '~' || params.size() != 1) return;
  switch (params[0]) {
    case '1':
    case '7': cursor = 0; break;
    case '4':
    case '8': cursor = cmdlen; break;
    case '3': delchar(); return;
    default: return;
  }
  redraw();
}

}  // namespace mavok
