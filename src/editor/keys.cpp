#include "editor/keys.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "editor/terminal.hpp"

namespace mavok {

namespace {

// After a read that brought no key, whether one can still come: a
// non-canonical terminal whose minimum byte count is 0 (left so by a program,
// or by stty) answers an idle read with nothing, and a descriptor a program
// left non-blocking answers with EAGAIN. Both wait here for the next key; a
// hang-up or a real end of input does not. `ended` is the empty read.
enum class Wait { kNo, kKey, kSignalled };
Wait keymaycome(Terminal& term, bool ended) {
  if (ended) {
    termios t{};
    if (::tcgetattr(STDIN_FILENO, &t) != 0 || (t.c_lflag & ICANON) || t.c_cc[VMIN] != 0)
      return Wait::kNo;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r;
  while ((r = term.wait(p)) < 0 && errno == EINTR)
    if (term.signalled()) return Wait::kSignalled;
  return r == 1 && (p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))
             ? Wait::kKey
             : Wait::kNo;
}

}  // namespace

// As much as a standard stream would ask for: a descriptor that programs
// share gives up the same bytes to the shell as it always did.
std::size_t KeyInput::chunksize() {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) == 0 && st.st_blksize > 0 &&
      static_cast<std::size_t>(st.st_blksize) < kMax)
    return static_cast<std::size_t>(st.st_blksize);
  return kMax;
}

// A wait or a read that a signal interrupts is tried again, and so is a read
// that found no key yet (keymaycome); a wait that promised a key and brought
// none is the end.
KeyInput::Read KeyInput::fill(Terminal& term) {
  if (!buf_) {
    try {
      chunk_ = chunksize();
      made_ = std::make_unique_for_overwrite<unsigned char[]>(chunk_);
      buf_ = made_.get();
    } catch (const std::bad_alloc&) {
      buf_ = small_;
      chunk_ = sizeof small_;
    }
  }
  for (;;) {
    // A signal after this is held until the wait, which it ends.
    if (term.signalled()) return Read::kSignalled;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (term.wait(p) < 0 && errno == EINTR) continue;
    const ssize_t n = ::read(STDIN_FILENO, buf_, chunk_);
    if (n > 0) {
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      waited_ = false;
      return Read::kKeys;
    }
    const bool ended = n == 0;
    const int err = errno;
    if (!ended && err == EINTR) continue;
    if (waited_ || !(ended || err == EAGAIN || err == EWOULDBLOCK)) return Read::kEnd;
    switch (keymaycome(term, ended)) {
      case Wait::kNo: return Read::kEnd;
      case Wait::kKey: waited_ = true; break;
      case Wait::kSignalled: break;
    }
  }
}

}  // namespace mavok
