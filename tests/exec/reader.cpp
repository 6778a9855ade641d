// A program for the job tests that reads the terminal as a full-screen
// program does: it takes the terminal out of canonical input and echo (the
// keys that raise signals still raise them), says "ready", and answers
// every read with what it read and how it finds the terminal then. A read
// with "q" in it gives the terminal back as it was and ends with status 7.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main() {
  termios before{};
  if (::tcgetattr(0, &before) != 0) return 1;
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
  std::printf("ready\n");
  std::fflush(stdout);
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 2;
    termios now{};
    ::tcgetattr(0, &now);
    std::printf("got:%.*s icanon=%d echo=%d fg=%d\n", static_cast<int>(n), buf,
                (now.c_lflag & ICANON) ? 1 : 0, (now.c_lflag & ECHO) ? 1 : 0,
                ::tcgetpgrp(0) == ::getpgrp() ? 1 : 0);
    std::fflush(stdout);
    if (std::memchr(buf, 'q', static_cast<std::size_t>(n))) {
      ::tcsetattr(0, TCSANOW, &before);
      return 7;
    }
  }
}
