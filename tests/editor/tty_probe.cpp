// A program for the editor's terminal tests to start.
//
//   ttyprobe nonblock   leaves its standard input non-blocking, as some
//                       programs do when they end
//   ttyprobe state      prints whether its standard input is non-blocking
//                       and which of the signals the editor catches it was
//                       given ignored:
//                       "nonblock=0 hup=0 term=1 pipe=0 cont=0 winch=0"
//   ttyprobe modes      prints the terminal's line editing, echo and
//                       background-writer modes, its erase character and
//                       whether the continue and window-size signals
//                       reached it blocked: "icanon=1 echo=1 tostop=0
//                       erase=127 contblocked=0 winchblocked=0"
#include <fcntl.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <cstring>

namespace {

int ignored(int sig) {
  struct sigaction sa {};
  ::sigaction(sig, nullptr, &sa);
  return sa.sa_handler == SIG_IGN;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "nonblock") == 0)
    return ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK) == 0 ? 0 : 1;
  if (std::strcmp(argv[1], "state") == 0) {
    std::printf("nonblock=%d hup=%d term=%d pipe=%d cont=%d winch=%d\n",
                (::fcntl(0, F_GETFL) & O_NONBLOCK) != 0, ignored(SIGHUP), ignored(SIGTERM),
                ignored(SIGPIPE), ignored(SIGCONT), ignored(SIGWINCH));
    return 0;
  }
  if (std::strcmp(argv[1], "modes") == 0) {
    termios t{};
    if (::tcgetattr(0, &t) != 0) return 1;
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    std::printf("icanon=%d echo=%d tostop=%d erase=%d contblocked=%d winchblocked=%d\n",
                (t.c_lflag & ICANON) != 0, (t.c_lflag & ECHO) != 0, (t.c_lflag & TOSTOP) != 0,
                t.c_cc[VERASE], sigismember(&mask, SIGCONT), sigismember(&mask, SIGWINCH));
    return 0;
  }
  return 2;
}
