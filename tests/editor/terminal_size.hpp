// The width of the test's terminal: set before the shell starts, or changed
// under it as a window that is resized does.
#pragma once

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "support/pty_shell.hpp"

namespace mavok::test {

// The terminal sized before the shell starts; 0 columns: never sized.
inline ShellSetup sized(unsigned short cols, ShellSetup setup = {}) {
  setup.inChild = [cols] {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = cols;
    ::ioctl(0, TIOCSWINSZ, &ws);
  };
  return setup;
}

inline void resize(const PtyShell& sh, unsigned short cols) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = cols;
  ASSERT_EQ(::ioctl(sh.master(), TIOCSWINSZ, &ws), 0);
}

}  // namespace mavok::test
