/* The least a start-up of an interactive shell like mavok can cost: the C
 * library and the mathematical library linked, the user database asked for
 * the real user, the terminal opened with its attributes read and set for
 * editing, the prompt written, and a blocking read for the first key. Nothing
 * else. mavok_pty_bench starts it as the contender "floor"; its start-up time
 * and its private memory at the prompt are what mavok's are measured against.
 * A key gives the terminal back and ends it. */
#include <fcntl.h>
#include <math.h>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

/* The shell calls into the mathematical library, so its start-up loads and
 * relocates it; a reference keeps the link from leaving it out here. */
double (*volatile keep_libm)(double) = sin;

int main(void) {
  const struct passwd *pw = getpwuid(getuid());
  (void)pw;
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  struct termios saved, work;
  const int have = tty >= 0 && tcgetattr(tty, &saved) == 0;
  if (have) {
    work = saved;
    work.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    work.c_lflag |= ISIG | TOSTOP;
    tcsetattr(tty, TCSANOW, &work);
  }
  static const char prompt[] = "$$ ";
  if (write(STDOUT_FILENO, prompt, sizeof prompt - 1) < 0) return 1;
  char key;
  const ssize_t n = read(STDIN_FILENO, &key, 1);
  if (have) tcsetattr(tty, TCSANOW, &saved);
  return n == 1 ? 0 : 1;
}
