#include "editor/editor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/unique_fd.hpp"
#include "editor/history.hpp"
#include "editor/line.hpp"
#include "editor/worktty.hpp"

namespace mavok {

namespace {

// The attribute calls go to ttyfd; without it no terminal is touched.
UniqueFd ttyfd;
bool haveattrs = false;  // savedtty holds what this line found
termios savedtty;
termios worktty;

LineEditor& editor() {
  static LineEditor ed(&history());
  return ed;
}

void restoretty() {
  if (haveattrs) ::tcsetattr(ttyfd.get(), TCSANOW, &savedtty);
}

void settty() {
  ttyfd.reset(::open("/dev/tty", O_RDWR | O_CLOEXEC));
  haveattrs = false;
  if (!ttyfd) return;
  // Keys typed while the last command ran are dropped; output still on its
  // way to the terminal is not.
  ::tcflush(ttyfd.get(), TCIFLUSH);
  if (::tcgetattr(ttyfd.get(), &savedtty) != 0) return;
  haveattrs = true;
  worktty = makeworktty(savedtty);
  ::tcsetattr(ttyfd.get(), TCSANOW, &worktty);
}

// Writes what the editor painted, so that it is on the screen before the
// editor waits for the next key.
void flushout(LineEditor& ed) {
  std::fwrite(ed.out.data(), 1, ed.out.size(), stdout);
  ed.out.clear();
  std::fflush(stdout);
}

// After a read that brought no key, whether one can still come: a
// non-canonical terminal whose minimum byte count is 0 (left so by a program,
// or by stty) answers an idle read with nothing, and a descriptor a program
// left non-blocking answers with EAGAIN. Both wait here for the next key; a
// hang-up or a real end of input does not. `ended` is the empty read.
bool keymaycome(bool ended) {
  const int fd = ::fileno(stdin);
  if (ended) {
    termios t;
    if (::tcgetattr(fd, &t) != 0 || (t.c_lflag & ICANON) || t.c_cc[VMIN] != 0) return false;
  }
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, -1);
  while (r < 0 && errno == EINTR);
  return r == 1 && (p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// The next key byte, or EOF at the end of input or on a read error. A read
// that a signal interrupts is tried again, and so is one that only found no
// key yet (keymaycome); a wait that promised a key and brought none is the
// end, so the editor never spins.
int readkey() {
  bool waited = false;
  for (;;) {
    errno = 0;
    int c = std::getc(stdin);
    if (c != EOF) return c;
    const bool ended = !std::ferror(stdin);
    const int err = errno;
    std::clearerr(stdin);
    if (!ended && err == EINTR) continue;
    if (waited || !(ended || err == EAGAIN || err == EWOULDBLOCK) || !keymaycome(ended))
      return EOF;
    waited = true;
  }
}

[[noreturn]] void endshell(LineEditor& ed) {
  ed.out += '\n';
  flushout(ed);
  restoretty();
  std::exit(0);
}

}  // namespace

termios makeworktty(const termios& saved) {
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_lflag |= ISIG | TOSTOP;
  return t;
}

const char* getcmd() {
  LineEditor& ed = editor();
  settty();
  ed.begin();
  for (;;) {
    flushout(ed);
    int c = readkey();
    // At the end of input no key can come any more: leave as Ctrl-D does.
    if (c == EOF) endshell(ed);
    switch (ed.key(static_cast<unsigned char>(c))) {
      case Step::kMore:
        break;
      case Step::kEnd:
        endshell(ed);
      case Step::kEnter:
        addhist(ed.c_str());
        restoretty();
        ttyfd.reset();
        ed.out += '\n';
        // Before the command runs, so that its output follows the line.
        flushout(ed);
        return ed.c_str();
    }
  }
}

}  // namespace mavok
