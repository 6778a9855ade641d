#include "editor/editor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/messages.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "editor/history.hpp"
#include "editor/line.hpp"
#include "editor/worktty.hpp"

namespace mavok {

namespace {

bool getattrs(int fd, termios& t) { return ::tcgetattr(fd, &t) == 0; }
// Async-signal-safe: the fatal signals' handler gives the terminal back with it.
void setattrs(int fd, const termios& t) { ::tcsetattr(fd, TCSANOW, &t); }

bool sameattrs(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// What the lines do to the terminal: the attributes a line found there,
// given back before a program runs and when the shell ends. Lines that run
// no program in between leave the terminal as they edit under, so the next
// line finds it so and need not set it again.
struct Tty {
  int fd = -1;  // the terminal; -1: no terminal call at all
  // What a line found at its start, and after a stop; the signal handlers
  // read savedtty, so a new set is read into the other slot.
  termios found[2]{};
  std::atomic<const termios*> savedtty{nullptr};  // nullptr: nothing to give back

  void settty();
  bool resume();
  void restoretty();

 private:
  termios& spare() { return savedtty.load() == &found[0] ? found[1] : found[0]; }
  void take(termios& into, bool ours);
};
constinit Tty tty;

// The line being edited, for the signal handlers that must give the terminal
// back before the shell dies.
std::atomic<const Tty*> editing{nullptr};
static_assert(std::atomic<const Tty*>::is_always_lock_free);
static_assert(std::atomic<const termios*>::is_always_lock_free);

void Tty::settty() {
  fd = terminal();
  if (fd < 0) return;
  // Keys typed while the last command ran are dropped; output still on its
  // way to the terminal is not.
  ::tcflush(fd, TCIFLUSH);
  take(spare(), true);
}

// Reads the terminal's attributes into `into` and edits under them, unless
// they are still those the lines edit under: nobody took the terminal since.
// `ours`: the terminal has been the shell's since the last line set it, so a
// change found there is somebody's change to the attributes the shell gives
// back, not to the modes it edits under.
void Tty::take(termios& into, bool ours) {
  if (!getattrs(fd, into)) return;
  const termios* before = savedtty.load();
  if (before && sameattrs(into, makeworktty(*before))) return;
  if (before && ours) {
    constexpr tcflag_t kEditing = ICANON | ECHO | ISIG | TOSTOP;
    into.c_lflag = (into.c_lflag & ~kEditing) | (before->c_lflag & kEditing);
  }
  // Published before the terminal changes, so that no moment of the line
  // leaves it changed without a way back.
  savedtty.store(&into);
  editing.store(this);
  const termios work = makeworktty(into);
  if (work.c_lflag != into.c_lflag) setattrs(fd, work);
}

// After the shell was stopped and continued: whoever had the terminal
// meanwhile may have left its own modes there, so the line takes it again as
// it does at its start. False while the shell is not in the foreground: the
// terminal is another's then, and the next read stops the shell again until
// it is.
bool Tty::resume() {
  if (fd < 0) return true;
  if (::tcgetpgrp(fd) != ::getpgrp()) return false;
  take(spare(), false);
  return true;
}

void Tty::restoretty() {
  const termios* saved = savedtty.load();
  if (saved && makeworktty(*saved).c_lflag != saved->c_lflag) setattrs(fd, *saved);
  editing.store(nullptr);
  savedtty.store(nullptr);
}

// Hang-up, termination and a broken output pipe end the shell as they would
// without a handler (it is a one-shot), but not before the terminal has got
// back what the line found.
void onfatal(int sig) {
  const int err = errno;
  if (const Tty* t = editing.load())
    if (const termios* saved = t->savedtty.load()) setattrs(t->fd, *saved);
  ::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  errno = err;
}

// Set when the shell is continued after a stop; the key loop repaints.
volatile sig_atomic_t continued = 0;
void oncont(int) { continued = 1; }

// While lines are edited the continue signal is held, and only the key wait
// lets it in: one that comes after the loop last looked at `continued`, just
// before the wait, then ends the wait at once instead of leaving the line
// unpainted until the next key. It is let go with the terminal, so the
// programs get the mask the shell had before.
struct ContinueHeld {
  bool held = false;
  sigset_t waitmask{};  // the mask of the key wait: the one from before

  void hold() {
    if (held) return;
    const sigset_t cont = sig::heldButAtKeys();
    ::sigprocmask(SIG_BLOCK, &cont, &waitmask);
    held = true;
  }
  void release() {
    if (!held) return;
    ::sigprocmask(SIG_SETMASK, &waitmask, nullptr);
    held = false;
  }
};
constinit ContinueHeld continueHeld;

// Waits until standard input has something to say; -1 with EINTR when a
// handled signal came first.
int waitinput(pollfd& p) { return ::ppoll(&p, 1, nullptr, &continueHeld.waitmask); }

void catchsignals() {
  sig::catchFor(sig::Handler::fatal, onfatal);
  sig::catchFor(sig::Handler::resume, oncont);
}

// A program may leave the terminal non-blocking; the programs after it would
// then see their reads fail, so every line puts it back.
void unblockinput() {
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
}

LineEditor& editor() {
  static LineEditor ed(&history());
  return ed;
}

// The columns a list of names is laid out across; 0 when the terminal does
// not say.
int screenwidth() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 && ::ioctl(tty.fd, TIOCGWINSZ, &ws) != 0)
    return 0;
  return ws.ws_col;
}

// Key bytes as the reads brought them. Bytes that came in the same read as a
// line's Enter are the next line's first keys, so they outlive the line.
struct Keys {
  static constexpr std::size_t kMax = BUFSIZ;
  // As large as one read asks for, made at the first: a terminal's is small.
  std::unique_ptr<unsigned char[]> buf;
  std::size_t chunk = 0;  // what one read asks for, once known
  std::size_t pos = 0;
  std::size_t end = 0;
};
constinit Keys keys;

// As much as a standard stream would ask for: a descriptor that programs
// share gives up the same bytes to the shell as it always did.
std::size_t chunksize() {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) == 0 && st.st_blksize > 0 &&
      static_cast<std::size_t>(st.st_blksize) < Keys::kMax)
    return static_cast<std::size_t>(st.st_blksize);
  return Keys::kMax;
}

// Hands what the editor painted to standard output so that it leaves in one
// write: with what the stream holds when all of it fits there, else on its
// own once the stream is flushed.
void paint(LineEditor& ed) {
  if (ed.out.empty()) return;
  if (__fpending(stdout) + ed.out.size() <= __fbufsize(stdout)) {
    std::fwrite(ed.out.data(), 1, ed.out.size(), stdout);
  } else {
    std::fflush(stdout);
    // As on the stream: what cannot be written is dropped.
    io::writeAll(STDOUT_FILENO, ed.out);
  }
  ed.out.clear();
}

// After a read that brought no key, whether one can still come: a
// non-canonical terminal whose minimum byte count is 0 (left so by a program,
// or by stty) answers an idle read with nothing, and a descriptor a program
// left non-blocking answers with EAGAIN. Both wait here for the next key; a
// hang-up or a real end of input does not. `ended` is the empty read.
enum class Wait { kNo, kKey, kContinued };
Wait keymaycome(bool ended) {
  if (ended) {
    termios t{};
    if (!getattrs(STDIN_FILENO, t) || (t.c_lflag & ICANON) || t.c_cc[VMIN] != 0) return Wait::kNo;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r;
  while ((r = waitinput(p)) < 0 && errno == EINTR)
    if (continued) return Wait::kContinued;
  return r == 1 && (p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))
             ? Wait::kKey
             : Wait::kNo;
}

// Reads the next key bytes; false at the end of input or on a read error.
// Whatever was painted is on the screen before the wait. A wait or a read
// that a signal interrupts is tried again, and so is a read that found no key
// yet (keymaycome); a wait that promised a key and brought none is the end,
// so the editor never spins.
bool fill(LineEditor& ed) {
  bool waited = false;
  if (keys.chunk == 0) {
    keys.chunk = chunksize();
    keys.buf = std::make_unique_for_overwrite<unsigned char[]>(keys.chunk);
  }
  for (;;) {
    // Behind output still in the stream, or else straight from the editor.
    if (__fpending(stdout) != 0) {
      paint(ed);
      std::fflush(stdout);
    } else if (!ed.out.empty()) {
      io::writeAll(STDOUT_FILENO, ed.out);
      ed.out.clear();
    }
    // A continue signal after this is held until the wait, which it ends.
    if (continued) {
      continued = 0;
      if (tty.resume()) ed.repaint();
      continue;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (waitinput(p) < 0 && errno == EINTR) continue;
    const ssize_t n = ::read(STDIN_FILENO, keys.buf.get(), keys.chunk);
    if (n > 0) {
      keys.pos = 0;
      keys.end = static_cast<std::size_t>(n);
      return true;
    }
    const bool ended = n == 0;
    const int err = errno;
    if (!ended && err == EINTR) continue;
    if (waited || !(ended || err == EAGAIN || err == EWOULDBLOCK)) return false;
    switch (keymaycome(ended)) {
      case Wait::kNo: return false;
      case Wait::kKey: waited = true; break;
      case Wait::kContinued: break;
    }
  }
}

[[noreturn]] void endshell(LineEditor& ed) {
  ed.out += '\n';
  paint(ed);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace

termios makeworktty(const termios& saved) {
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_lflag |= ISIG | TOSTOP;
  return t;
}

void completewith(NameSource& names) { editor().completeFrom(&names, screenwidth); }

void leaveterminal() {
  tty.restoretty();
  continueHeld.release();
}

const char* getcmd() {
  static bool armed = false;
  if (!armed) {
    catchsignals();
    // However the shell ends, the terminal goes back as the user had it.
    std::atexit(leaveterminal);
    armed = true;
  }
  LineEditor& ed = editor();
  unblockinput();
  continueHeld.hold();
  // A stop before this line took the terminal needs no repaint.
  continued = 0;
  tty.settty();
  ed.begin();
  for (;;) {
    // At the end of input no key can come any more: leave as Ctrl-D does.
    if (keys.pos == keys.end && !fill(ed)) endshell(ed);
    switch (ed.key(keys.buf[keys.pos++])) {
      case Step::kMore: break;
      case Step::kQuit: endshell(ed);
      case Step::kLost:
        // The warning goes below the line as it stands, and the line comes
        // back under it, so that what the next Enter runs is in plain view.
        ed.out += '\n';
        paint(ed);
        msg::say(io::err, msg::kInputLost);
        ed.anew();
        break;
      case Step::kTooMany:
        ed.out += '\n';
        paint(ed);
        msg::say(io::err, msg::kTooManyNames, std::to_string(ed.namesFound()));
        ed.anew();
        break;
      case Step::kEnter:
        history().addhist(ed.line());
        ed.out += '\n';
        // Ahead of whatever the command writes.
        paint(ed);
        return ed.c_str();
    }
  }
}

}  // namespace mavok
