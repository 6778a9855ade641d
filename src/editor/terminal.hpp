// The terminal as the editor uses it: the attributes a line is edited under
// and those it gives back, the wait for a key, and the signals that wait
// lets in. Apart from editor.hpp: <termios.h> defines ECHO, which the
// scanner names a token.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <atomic>

namespace mavok {

// The attributes a line is edited under: keys one by one and unechoed,
// signal keys still live, background writers stopped. Nothing else of
// `saved` changes.
termios makeworktty(const termios& saved);

// What the lines do to the terminal. Lines that run no program in between
// leave it as they edit under, so the next line finds it so and need not set
// it again; leave() gives it back before a program runs and when the shell
// ends.
//
// One lives for the whole process (the editor's, in editor.cpp); arm()
// makes it the one the signal handlers give back.
class Terminal {
 public:
  // Installs the handlers of the signals the editor catches. Once.
  void arm();
  // At the start of a line: the terminal set for editing, keys typed while
  // the last command ran dropped, the continue and window-size signals held
  // until the key wait. What they said before is left for the taking.
  void begin();
  // The terminal's width in columns; 0 when it tells none (no terminal, a
  // serial line, a pseudo-terminal never sized).
  int columns() const;
  // The terminal's erase character as the line found it; -1 when it has
  // none, or one that is already a key of its own (Ctrl-D, Enter, ESC).
  int erase() const;
  // Gives the terminal back with the attributes the last line found there,
  // and the signal mask as it was before. Harmless when nothing was taken.
  void leave();
  // After the shell was stopped and continued: the line takes the terminal
  // again. False while the shell is not in the foreground.
  bool resume();
  // Drops the keys typed and not yet read.
  void dropTyped() const;
  // Whether a held signal came in the key wait: the shell was continued, or
  // the window changed its size. Each take clears its own.
  bool signalled() const { return continued_ != 0 || resized_ != 0; }
  bool takeContinued();
  bool takeResized();
  // Waits until `p` has something to say, letting in the signals that are
  // held while lines are edited; -1 with EINTR when a handled signal came
  // first.
  int wait(pollfd& p) const;

  // For the signal handlers; async-signal-safe.
  void giveBack() const noexcept;
  void continuedNow() noexcept { continued_ = 1; }
  void resizedNow() noexcept { resized_ = 1; }

 private:
  termios& spare() { return savedtty_.load() == &found_[0] ? found_[1] : found_[0]; }
  void settty();
  void take(termios& into, bool ours);
  void restoretty();
  void hold();
  void release();

  int fd_ = -1;  // the terminal; -1: no terminal call at all
  // What a line found at its start, and after a stop; the signal handlers
  // read savedtty_, so a new set is read into the other slot.
  termios found_[2]{};
  std::atomic<const termios*> savedtty_{nullptr};  // nullptr: nothing to give back
  static_assert(std::atomic<const termios*>::is_always_lock_free);

  // While lines are edited the continue and window-size signals are held,
  // and only the key wait lets them in: one that comes after the loop last
  // looked, just before the wait, then ends the wait at once instead of
  // leaving the line unpainted until the next key. They are let go with
  // the terminal, so the programs get the mask the shell had before.
  bool held_ = false;
  sigset_t waitmask_{};  // the mask of the key wait: the one from before
  // Set when the shell is continued after a stop, and when the window
  // changes its size.
  volatile sig_atomic_t continued_ = 0;
  volatile sig_atomic_t resized_ = 0;
};

}  // namespace mavok
