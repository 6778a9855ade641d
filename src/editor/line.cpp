#include "editor/line.hpp"

#include <cstring>

#include "editor/history.hpp"

namespace mavok {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kEnter = '\n';
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kBackspace = 127;
constexpr std::string_view kRight = "\x1b[C";

// Only the POSIX locale's printable characters go into a line.
constexpr bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

}  // namespace

LineEditor::LineEditor(History* hist) : history(hist) {}

void LineEditor::begin() {
  esc = Esc::kNone;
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
  if (!printable(c) || cmdlen >= kMaxLine) return;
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

Step LineEditor::key(unsigned char byte) {
  if (esc == Esc::kNone) return plainkey(byte);
  escapekey(byte);
  return Step::kMore;
}

Step LineEditor::plainkey(unsigned char byte) {
  switch (byte) {
    case kEnter: return Step::kEnter;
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

// Sequences are read strictly forward: a byte that breaks one is dropped
// with it, and the key after it is read afresh.
void LineEditor::escapekey(unsigned char byte) {
  switch (esc) {
    case Esc::kEsc: esc = byte == '[' ? Esc::kBracket : Esc::kNone; return;
    case Esc::kBracket:
      esc = Esc::kNone;
      switch (byte) {
        case 'A':
          if (history) load(history->prevhist());
          return;
        case 'B':
          if (history) load(history->nexthist());
          return;
        case 'C':
          ++cursor;
          redraw();
          return;
        case 'D':
          --cursor;
          redraw();
          return;
        case '1':
        case '3':
        case '4':
          selector = byte;
          esc = Esc::kTilde;
          return;
        default: return;
      }
    case Esc::kTilde:
      esc = Esc::kNone;
      if (byte != '~') return;
      if (selector == '1') {
        cursor = 0;
        redraw();
      } else if (selector == '3') {
        delchar();
      } else {
        cursor = cmdlen;
        redraw();
      }
      return;
    case Esc::kNone: return;
  }
}

}  // namespace mavok
