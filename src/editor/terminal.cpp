#include "editor/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/signals.hpp"
#include "common/terminal.hpp"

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

// The terminal the signal handlers reach: set once, by arm().
std::atomic<Terminal*> handled{nullptr};
static_assert(std::atomic<Terminal*>::is_always_lock_free);

// Hang-up, termination and a broken output pipe end the shell as they would
// without a handler (it is a one-shot), but not before the terminal has got
// back what the line found.
void onfatal(int sig) {
  const int err = errno;
  if (const Terminal* t = handled.load()) t->giveBack();
  ::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  errno = err;
}

// The key loop repaints.
void oncont(int) {
  if (Terminal* t = handled.load()) t->continuedNow();
}
void onwinch(int) {
  if (Terminal* t = handled.load()) t->resizedNow();
}

// The handlers the signal table gives the editor.
void catchsignals() {
  sig::catchFor(sig::Handler::fatal, onfatal);
  sig::catchFor(sig::Handler::resume, oncont);
  sig::catchFor(sig::Handler::resize, onwinch);
}

// A program may leave the terminal non-blocking; the programs after it would
// then see their reads fail, so every line puts it back.
void unblockinput() {
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

termios makeworktty(const termios& saved) {
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_lflag |= ISIG | TOSTOP;
  return t;
}

void Terminal::arm() {
  handled.store(this);
  catchsignals();
}

void Terminal::begin() {
  unblockinput();
  hold();
  settty();
}

int Terminal::columns() const {
  winsize ws{};
  if (fd_ < 0 || ::ioctl(fd_, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

int Terminal::erase() const {
  const termios* saved = savedtty_.load();
  if (!saved) return -1;
  const cc_t c = saved->c_cc[VERASE];
  if (c == _POSIX_VDISABLE || c == 4 || c == '\n' || c == 27) return -1;
  return c;
}

void Terminal::leave() {
  restoretty();
  release();
}

void Terminal::dropTyped() const {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

bool Terminal::takeContinued() {
  if (!continued_) return false;
  continued_ = 0;
  return true;
}

bool Terminal::takeResized() {
  if (!resized_) return false;
  resized_ = 0;
  return true;
}

int Terminal::wait(pollfd& p) const { return ::ppoll(&p, 1, nullptr, &waitmask_); }

void Terminal::giveBack() const noexcept {
  if (const termios* saved = savedtty_.load()) setattrs(fd_, *saved);
}

void Terminal::settty() {
  fd_ = terminal();
  if (fd_ < 0) return;
  // Keys typed while the last command ran are dropped; output still on its
  // way to the terminal is not.
  dropTyped();
  take(spare(), true);
}

// Reads the terminal's attributes into `into` and edits under them, unless
// they are still those the lines edit under: nobody took the terminal since.
// `ours`: the terminal has been the shell's since the last line set it, so a
// change found there is somebody's change to the attributes the shell gives
// back, not to the modes it edits under.
void Terminal::take(termios& into, bool ours) {
  if (!getattrs(fd_, into)) return;
  const termios* before = savedtty_.load();
  if (before && sameattrs(into, makeworktty(*before))) return;
  if (before && ours) {
    constexpr tcflag_t kEditing = ICANON | ECHO | ISIG | TOSTOP;
    into.c_lflag = (into.c_lflag & ~kEditing) | (before->c_lflag & kEditing);
  }
  // Published before the terminal changes, so that no moment of the line
  // leaves it changed without a way back.
  savedtty_.store(&into);
  const termios work = makeworktty(into);
  if (work.c_lflag != into.c_lflag) setattrs(fd_, work);
}

// Whoever had the terminal while the shell was stopped may have left its own
// modes there, so the line takes it again as it does at its start. While the
// shell is not in the foreground the terminal is another's, and the next
// read stops the shell again until it is.
bool Terminal::resume() {
  if (fd_ < 0) return true;
  if (::tcgetpgrp(fd_) != ::getpgrp()) return false;
  take(spare(), false);
  return true;
}

void Terminal::restoretty() {
  const termios* saved = savedtty_.load();
  if (saved && makeworktty(*saved).c_lflag != saved->c_lflag) setattrs(fd_, *saved);
  savedtty_.store(nullptr);
}

void Terminal::hold() {
  if (held_) return;
  const sigset_t waited = sig::heldButAtKeys();
  ::sigprocmask(SIG_BLOCK, &waited, &waitmask_);
  held_ = true;
}

void Terminal::release() {
  if (!held_) return;
  ::sigprocmask(SIG_SETMASK, &waitmask_, nullptr);
  held_ = false;
}

}  // namespace mavok
