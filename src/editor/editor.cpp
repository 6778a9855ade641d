// getcmd: the terminal, the key input and the line editor of the session
// put together, and the one way what the editor paints reaches the screen.
#include "editor/editor.hpp"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "editor/history.hpp"
#include "editor/keys.hpp"
#include "editor/line.hpp"
#include "editor/terminal.hpp"

namespace mavok {

namespace {

// Where what the editor painted goes.
enum class Paint {
  // With what standard output holds when all of it fits there, so that it
  // leaves in one write with what follows; else on its own, after the
  // stream's.
  kHandOver,
  // On the screen before this returns: behind output still in the stream,
  // or else straight from the editor.
  kNow,
};

void paint(std::string& out, Paint how) {
  if (how == Paint::kNow && __fpending(stdout) == 0) {
    if (!out.empty()) io::writeAll(STDOUT_FILENO, out);
  } else if (!out.empty()) {
    if (__fpending(stdout) + out.size() <= __fbufsize(stdout)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
    } else {
      std::fflush(stdout);
      // As on the stream: what cannot be written is dropped.
      io::writeAll(STDOUT_FILENO, out);
    }
    if (how == Paint::kNow) std::fflush(stdout);
  }
  // Taken with clear(), the storage stays: painting allocates only while
  // it grows.
  out.clear();
}

// A newline after what is painted, with no storage to be had for it: when
// `out` is full, what it holds goes first.
void newline(std::string& out) {
  if (out.size() == out.capacity()) paint(out, Paint::kHandOver);
  out += '\n';
}

// Everything the editor keeps for the whole session: made at its first use,
// armed by the first getcmd, alive until the process ends.
struct Editor {
  Terminal term;
  KeyInput keys;
  History past;
  LineEditor line{&past};
  bool armed = false;
  // Memory ran out for painting, and no key has been painted since.
  bool starved = false;
  // A program ran in the foreground since the last line began.
  bool ranForeground = false;
  // The terminal's width as the editor takes it, and whether the terminal
  // told it at the last reading.
  int columns = kDefaultColumns;
  bool told = false;
  // Whether `columns` is the width as the shell last heard of it: nothing
  // read yet, or a continue came, which the next line does not trust.
  bool measured = false;

  const char* getcmd();
  void begin();
  // Reads the terminal's width again.
  void measure();
  void markUnfinishedOutput();
  void sayBelow(msg::Message text, std::string_view arg = {});
  void signalled();
  template <typename Paints>
  bool painting(Paints paints);
  void shortage();
  bool endshell();
};

Editor& editor() {
  static Editor ed;
  return ed;
}

// Ctrl-D, or the end of input: the newline, then the end of the lines,
// unless the session holds it for a line more; the line is then dropped.
bool Editor::endshell() {
  newline(line.out);
  paint(line.out, Paint::kNow);
  return lineHooks.mayEnd();
}

// Runs what paints into line.out. When memory runs out meanwhile, what it
// began to paint is taken back, and the line is given up (shortage): false.
template <typename Paints>
bool Editor::painting(Paints paints) {
  const std::size_t before = line.out.size();
  try {
    paints();
  } catch (const std::bad_alloc&) {
    line.out.resize(before);
    shortage();
    return false;
  }
  // A repaint the line holds is not painted yet.
  if (!line.repaintHeld()) starved = false;
  return true;
}

// The screen no longer shows the line as it is, and what was typed with the
// key that failed would go into a line the user did not mean: the line is
// given up below what the screen shows, with the rest of those keys, and a
// new one begins, with the painting's storage given back for it. When not
// even that one could paint a key, no line can be edited, and the shell
// ends; the terminal goes back as it does at every end.
void Editor::shortage() {
  paint(line.out, Paint::kHandOver);
  std::string().swap(line.out);
  newline(line.out);
  paint(line.out, Paint::kHandOver);
  msg::say(io::err, msg::kNoMemory);
  keys.discard();
  term.dropTyped();
  if (starved) std::exit(1);
  starved = true;
  line.begin(columns, term.erase());
}

void Editor::measure() {
  const int width = term.columns();
  told = width > 0;
  columns = told ? width : kDefaultColumns;
  measured = true;
}

// A program's output may end without a newline, and the prompt would then
// be drawn after it, the first repaint writing over it. An inverse "%" and
// a row of blanks go first: after a newline they fill that row and are
// erased, nothing seen; after anything else they wrap, the prompt starts on
// the next row and the row above keeps the output, marked. Short of memory
// for them, the line begins without.
void Editor::markUnfinishedOutput() {
  std::string& out = line.out;
  const std::size_t before = out.size();
  try {
    out += "\x1b[7m%\x1b[27m";
    out.append(static_cast<std::size_t>(columns - 1), ' ');
    out += "\r\x1b[K";
  } catch (const std::bad_alloc&) {
    out.resize(before);
  }
}

// The width is read again only where it may have changed unseen. A new size
// signals the terminal's foreground group alone: while a program had the
// terminal, or the shell was stopped, the signal went to others. A stop or
// a new size before this line took the terminal needs no repaint: the line
// reads the size as it begins.
void Editor::begin() {
  term.begin();
  const bool ran = std::exchange(ranForeground, false);
  const bool resized = term.takeResized();
  const bool continued = term.takeContinued();
  if (resized || continued || ran || !measured) measure();
  if (ran && told) markUnfinishedOutput();
  // What became of programs in the foreground is told here, after the mark,
  // on a row of its own and before the prompt: the mark goes ahead of it.
  paint(line.out, Paint::kHandOver);
  lineHooks.beforePrompt();
  line.begin(columns, term.erase());
}

// A new size is read again and the line painted once at it; the prompt is
// painted too, over whatever the row shows: a terminal that rewraps its rows
// to the new width may have put the end of the old line there. After a
// continue, only once the shell has the terminal again.
void Editor::signalled() {
  const bool resized = term.takeResized();
  const bool continued = term.takeContinued();
  if (resized) {
    measure();
    line.resize(columns);
  }
  // Like every repaint after a continue, at the width the line began with;
  // the next line reads it again.
  if (continued && !resized) measured = false;
  if (continued ? term.resume() : resized) painting([&] { line.repaint(); });
}

// A message goes below the line as it stands, and the line comes back under
// it, so that what the next Enter runs is in plain view.
void Editor::sayBelow(msg::Message text, std::string_view arg) {
  newline(line.out);
  paint(line.out, Paint::kHandOver);
  msg::say(io::err, text, arg);
  painting([&] { line.anew(); });
}

const char* Editor::getcmd() {
  if (!armed) {
    term.arm();
    // However the shell ends, the terminal goes back as the user had it.
    std::atexit(leaveterminal);
    armed = true;
  }
  begin();
  for (;;) {
    while (keys.empty()) {
      // The keys of the read were acted on one by one; the line they left
      // is painted once, now.
      if (line.repaintHeld() && !painting([&] { line.endOfRead(); })) continue;
      paint(line.out, Paint::kNow);
      switch (keys.fill(term)) {
        case KeyInput::Read::kKeys: break;
        case KeyInput::Read::kSignalled: signalled(); break;
        // No key can come any more: leave as Ctrl-D does.
        case KeyInput::Read::kEnd: return endshell() ? nullptr : "";
      }
    }
    Step step = Step::kMore;
    if (!painting([&] { step = line.key(keys.next(), keys.alone()); })) continue;
    switch (step) {
      case Step::kMore: break;
      case Step::kQuit: return endshell() ? nullptr : "";
      case Step::kLost: sayBelow(msg::kInputLost); break;
      case Step::kTooMany: sayBelow(msg::kTooManyNames, std::to_string(line.namesFound())); break;
      case Step::kEnter:
        past.addhist(line.line());
        newline(line.out);
        // Ahead of whatever the command writes.
        paint(line.out, Paint::kHandOver);
        return line.c_str();
    }
  }
}

void noReport() {}
bool endsAlways() { return true; }

}  // namespace

LineHooks lineHooks{noReport, endsAlways};

void leaveterminal() { editor().term.leave(); }

void foregroundran() { editor().ranForeground = true; }

void completewith(NameSource& names) { editor().line.completeFrom(&names); }

const char* getcmd() { return editor().getcmd(); }

}  // namespace mavok
