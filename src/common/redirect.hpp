// Redirections: what a command's descriptors are made of before it runs,
// taken left to right, and the two places they are made. A program gets them
// in its child, after every descriptor of the shell's is closed; a built-in
// gets them in the shell itself, which keeps what they replace and puts it
// back when the command is done.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <span>

#include "common/messages.hpp"

namespace mavok {

enum class RedirectKind : unsigned char {
  read,    // n<file
  write,   // n>file: created or emptied
  append,  // n>>file
  copy,    // n>&m, n<&m: n becomes a copy of m
};

struct Redirect {
  int fd;  // the descriptor it makes
  RedirectKind kind;
  // The file's name; for a copy, the descriptor copied, as its one digit.
  const char* target;
};

// Descriptors a line can name: one digit.
inline constexpr int kNamedFds = 10;

namespace detail {

inline int openFlags(RedirectKind kind) {
  switch (kind) {
    case RedirectKind::read: return O_RDONLY;
    case RedirectKind::write: return O_WRONLY | O_CREAT | O_TRUNC;
    case RedirectKind::append: return O_WRONLY | O_CREAT | O_APPEND;
    case RedirectKind::copy: break;
  }
  return O_RDONLY;
}

inline int copiedFd(const Redirect& r) { return r.target[0] - '0'; }

}  // namespace detail

// In a child that has closed every descriptor above 2: makes the
// redirections in order. On the first that fails it writes its message to
// what is standard error by then and gives false. Async-signal-safe.
inline bool redirectChild(std::span<const Redirect> list) noexcept {
  return std::ranges::all_of(list, [](const Redirect& r) {
    int got;
    if (r.kind == RedirectKind::copy) {
      const int from = detail::copiedFd(r);
      got = from == r.fd ? ::fcntl(from, F_GETFD) : ::dup2(from, r.fd);
    } else {
      got = ::open(r.target, detail::openFlags(r.kind), 0666);
      if (got >= 0 && got != r.fd) {
        const int made = ::dup2(got, r.fd);
        const int e = errno;
        ::close(got);
        errno = e;
        got = made;
      }
    }
    if (got < 0) {
      msg::sayWithReasonTo(STDERR_FILENO, msg::kCannotOpen, r.target, errno);
      return false;
    }
    return true;
  });
}

// In the shell, for a built-in: makes the redirections in order, keeping a
// copy of each descriptor they replace, and puts everything back when it
// goes. A copy may take only 0 to 2 or a descriptor an earlier redirection
// of the same command made: the rest above 2 are the shell's own. What the
// streams hold leaves before, and again before the descriptors go back.
// Meanwhile SIGPIPE is held, and one that came is dropped: a reader of the
// command's output that went away fails the command (its write reports
// EPIPE), where for the shell's own output it would end the shell.
class ShellRedirects {
 public:
  ShellRedirects() = default;
  ShellRedirects(const ShellRedirects&) = delete;
  ShellRedirects& operator=(const ShellRedirects&) = delete;
  ~ShellRedirects() { undo(); }

  // False, with the message of the one that failed, when one could not be
  // made; those before it stay made until undo.
  bool apply(std::span<const Redirect> list) {
    io::flush();
    std::fflush(io::err);
    holdPipe();
    return std::ranges::all_of(list, [this](const Redirect& r) { return make(r); });
  }

  void undo() noexcept {
    if (count_ == 0 && !holding_) return;
    io::flush();
    std::fflush(io::err);
    letPipeGo();
    while (count_ > 0) {
      const Saved& s = saved_[--count_];
      if (s.copy >= 0) {
        ::dup2(s.copy, s.fd);
        ::close(s.copy);
      } else {
        ::close(s.fd);
      }
    }
    made_ = 0;
  }

 private:
  struct Saved {
    int fd;
    int copy;  // -1: the descriptor was not open
  };

  void holdPipe() noexcept {
    if (holding_) return;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_BLOCK, &pipe, &before_);
    holding_ = true;
  }

  void letPipeGo() noexcept {
    if (!holding_) return;
    holding_ = false;
    if (sigismember(&before_, SIGPIPE) == 1) return;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{};
    while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }

  bool made(int fd) const { return fd >= 0 && fd < kNamedFds && ((made_ >> fd) & 1U) != 0; }

  // A copy above the descriptors a line can name, or where the limit is
  // lower than that, the lowest free one.
  static int copyOf(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kNamedFds);
    return copy >= 0 || errno != EINVAL ? copy : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  }

  // Moves a kept copy out of the way of `fd`, which a redirection makes.
  bool clear(int fd) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (saved_[i].copy != fd) continue;
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) return false;
      ::close(fd);
      saved_[i].copy = moved;
    }
    return true;
  }

  // Keeps what `fd` is now, once per command.
  bool keep(int fd) {
    if (made(fd)) return true;
    if (!clear(fd)) return false;
    const int copy = copyOf(fd);
    if (copy < 0 && errno != EBADF) return false;
    saved_[count_++] = {fd, copy};
    made_ |= 1U << fd;
    return true;
  }

  bool make(const Redirect& r) {
    int source;
    bool opened = false;
    if (r.kind == RedirectKind::copy) {
      source = detail::copiedFd(r);
      if ((source > 2 && !made(source)) || ::fcntl(source, F_GETFD) < 0) {
        msg::sayWithReason(io::err, msg::kCannotOpen, r.target, EBADF);
        return false;
      }
    } else {
      source = ::open(r.target, detail::openFlags(r.kind) | O_CLOEXEC, 0666);
      if (source < 0) {
        msg::sayWithReason(io::err, msg::kCannotOpen, r.target, errno);
        return false;
      }
      if (source == r.fd) {
        // The descriptor was free and the file took it: closing it is all
        // there is to undo.
        saved_[count_++] = {r.fd, -1};
        made_ |= 1U << r.fd;
        return true;
      }
      opened = true;
    }
    const bool ok = source == r.fd || (keep(r.fd) && ::dup2(source, r.fd) >= 0);
    const int e = errno;
    if (opened) ::close(source);
    if (!ok) msg::sayWithReason(io::err, msg::kCannotOpen, r.target, e);
    return ok;
  }

  std::array<Saved, kNamedFds> saved_{};
  std::size_t count_ = 0;
  unsigned made_ = 0;  // a bit for each descriptor replaced
  bool holding_ = false;
  sigset_t before_{};  // the mask before SIGPIPE was held
};

}  // namespace mavok
