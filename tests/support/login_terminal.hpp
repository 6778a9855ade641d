// The terminal a login leaves: canonical input with echo, the usual control
// keys (interrupt, quit and suspend reach the foreground group as signals),
// 38400 baud. Header-only, so the benchmarks share it without the test
// framework.
#pragma once

#include <termios.h>

namespace mavok::test {

// `mapOutput`: newlines written as carriage return and newline, as on a real
// terminal; without it the bytes a program writes arrive unchanged.
inline termios loginTerminal(bool mapOutput) {
  termios tio{};
  ::cfmakeraw(&tio);
  tio.c_iflag = ICRNL | IXON | IUTF8;
  tio.c_oflag = mapOutput ? OPOST | ONLCR : 0;
  tio.c_cflag = CS8 | CREAD;
  tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
  tio.c_cc[VINTR] = 0x03;
  tio.c_cc[VQUIT] = 0x1c;
  tio.c_cc[VERASE] = 0x7f;
  tio.c_cc[VKILL] = 0x15;
  tio.c_cc[VEOF] = 0x04;
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  tio.c_cc[VSUSP] = 0x1a;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, B38400);
  ::cfsetospeed(&tio, B38400);
  return tio;
}

}  // namespace mavok::test
