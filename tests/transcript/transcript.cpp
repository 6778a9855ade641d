// Types a few hundred random lines and keys into a shell binary in a
// pseudo-terminal and writes everything the shell wrote, byte for byte, to
// standard output. Two binaries that behave alike give the same transcript:
//
//   mavok_transcript OLD > a; mavok_transcript NEW > b; cmp a b
//
// The session is made to be repeatable: a fixed environment, a fixed working
// directory, a sandbox of harmless programs as the only PATH, and no key that
// could race the shell (no signal keys, no flow control, no Enter but the one
// that ends each line, nothing typed before the prompt).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The fixture lives at a fixed place, so that paths in messages are the same
// from one run to the next; runs that make it at once write the same files.
constexpr const char* kFixture = "/tmp/mavok-transcript-fixture";

// A small generator of its own, so that the sequence is the same on every
// library.
struct Rng {
  std::uint64_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(static_cast<int>(N))];
  }
};

void writeFile(const std::string& path, std::string_view text, mode_t mode) {
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  ::chmod(tmp.c_str(), mode);
  std::rename(tmp.c_str(), path.c_str());
}

void linkTo(const std::string& target, const std::string& link) {
  const std::string tmp = link + ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  if (::symlink(target.c_str(), tmp.c_str()) == 0) std::rename(tmp.c_str(), link.c_str());
}

void makeFixture() {
  const std::string dir = kFixture;
  ::mkdir(dir.c_str(), 0755);
  ::mkdir((dir + "/bin").c_str(), 0755);
  ::mkdir((dir + "/d").c_str(), 0755);
  linkTo("/bin/true", dir + "/bin/true");
  linkTo("/bin/false", dir + "/bin/false");
  linkTo("/bin/echo", dir + "/bin/say");
  writeFile(dir + "/bin/args", "#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\"; echo\nexit 3\n", 0755);
  writeFile(dir + "/bin/plain", "echo no interpreter line\n", 0755);
  writeFile(dir + "/bin/closed", "#!/bin/sh\necho unreachable\n", 0644);
  writeFile(dir + "/bin/badsh", "#! /bin/sh\necho unreachable\n", 0755);
  writeFile(dir + "/d/file", "x\n", 0644);
}

class Pty {
 public:
  Pty(const char* binary, char** envp) {
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      struct termios t;
      if (::tcgetattr(0, &t) == 0) {
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as the shell wrote them
        ::tcsetattr(0, TCSANOW, &t);
      }
      if (::chdir("/") != 0) ::_exit(126);
      char* argv[] = {const_cast<char*>(binary), nullptr};
      ::execve(binary, argv, envp);
      ::_exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return pid_ > 0 && master_ >= 0; }

  void type(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads until `pred` holds for the text read so far; false on time-out or
  // when the shell's side closes first.
  template <typename Pred>
  bool readUntil(Pred pred, int timeoutMs) {
    while (!pred(out)) {
      pollfd p{master_, POLLIN, 0};
      const int r = ::poll(&p, 1, timeoutMs);
      if (r == 0) return false;
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return pred(out);
      out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits for the shell to end, keeping what it still writes; its wait
  // status, or -1 on time-out. What the shell wrote just before it ended
  // may reach the master side only after the end, so it is read to the last.
  int wait(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        exited_ = true;
        drain();
        return st;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) readOnce();
      else ::usleep(10000);
    }
    return -1;
  }

  std::string out;

 private:
  bool readOnce() {
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    return n > 0;
  }
  void drain() {
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 500) <= 0 || !readOnce()) return;
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// ---- The lines ------------------------------------------------------------

const char* const kNames[] = {"a", "b", "x", "n", "home", "status", "path", "HOME", "CWD", "v1"};
const char* const kWords[] = {"a",   "bc",  "x=y", "-l",    "1+2",   "(1)",  "'q'",  "a/b",
                              "..",  "/",   "+",   "%",     "*",     "=",    "2+",   "!?",
                              ":;<", "@_,", "cd.", "cd..x", "exits", "EXIT", "echo1"};
const char* const kOps[] = {"+", "-", "*", "/", "%", "^"};
const char* const kNums[] = {"0",   "1",  "2",   "3",   "7",  "10", "0.5",
                             "1e3", "-2", "100", "abc", "1x", "$n"};
const char* const kKeys[] = {"\x1b[A",  "\x1b[B", "\x1b[C", "\x1b[D",  "\x1b[1~",   "\x1b[3~",
                             "\x1b[4~", "\x7f",   "\x1bx",  "\x1b[2~", "\x1b[1;5C", "\x1b[1x",
                             "\x1b[Z",  "\x1b",   "\x1b[",  "\t",      "\x01",      "\x08",
                             "\x80",    "\xc1",   "\xff",   "\x1b[5~", "\x1b[6~"};

std::string expr(Rng& r, int depth) {
  const int k = depth > 3 ? 0 : r.below(6);
  switch (k) {
    case 1: return expr(r, depth + 1) + " " + r.pick(kOps) + " " + expr(r, depth + 1);
    case 2: return "( " + expr(r, depth + 1) + " )";
    case 3: return "- " + expr(r, depth + 1);
    case 4: return std::string(r.chance(50) ? "sin " : "cos ") + expr(r, depth + 1);
    default: return r.pick(kNums);
  }
}

std::string word(Rng& r) {
  switch (r.below(7)) {
    case 0: return std::string("$") + r.pick(kNames);
    case 1: return std::string("$(") + r.pick(kNames) + ")" + r.pick(kWords);
    case 2: return std::string("\"") + r.pick(kWords) + " $(" + r.pick(kNames) + ") z\"";
    case 3: return "{ " + expr(r, 0) + " }";
    default: return r.pick(kWords);
  }
}

std::string words(Rng& r, int most) {
  std::string s;
  const int n = r.below(most + 1);
  for (int i = 0; i < n; ++i) s += " " + word(r);
  return s;
}

// A line as the user means it; external commands only from the sandbox.
std::string line(Rng& r) {
  switch (r.below(24)) {
    case 0: return "pwd" + std::string(r.chance(20) ? " x" : "");
    case 1: {
      const char* const dirs[] = {"/",      "/tmp", "/nonexistent", "..",         "$HOME",
                                  kFixture, "/ x",  "= x",          "/etc/passwd"};
      return std::string(r.chance(15) ? "cd" : "cd ") + (r.chance(15) ? "" : r.pick(dirs));
    }
    case 2: return "cd..";
    case 3:
    case 4:
    case 5: return "echo" + words(r, 6);
    case 6:
      return std::string("set ") + r.pick(kNames) + " = " + word(r) +
             (r.chance(10) ? " extra" : "");
    case 7: return "set";
    case 8: return std::string("unset ") + r.pick(kNames);
    case 9: return std::string("setenv ") + r.pick(kNames);
    case 10: return "getenv";
    case 11:
    case 12: return "echo { " + expr(r, 0) + " }";
    case 13: {
      const char* const progs[] = {
          "true",      "false",         "say hello world", "args one two", "plain",       "closed",
          "badsh",     "nosuchcommand", "/etc/passwd",     "./nosuch",     "{ 1 + 2 } x", "true &",
          "false & x", "say a = b",     "args exit",       "$nosuch",      "\"say\" q"};
      return r.pick(progs);
    }
    case 14: {
      // Token soup: mostly syntax errors.
      const char* const toks[] = {"}",    "{", "&", "=", "+ ", "(",    ")", "set", "cd", "echo",
                                  "exit", "#", "^", "~", "\"", "\"\"", "|", "[",   "\\", "`"};
      std::string s = r.chance(50) ? "echo" : r.pick(toks);
      const int n = 1 + r.below(5);
      for (int i = 0; i < n; ++i) s += std::string(r.chance(70) ? " " : "") + r.pick(toks);
      // A line that would end the session is kept for the very end, and a
      // program started in the background could write over the prompt: such
      // soup is made an argument of echo.
      if (s.rfind("exit", 0) == 0 || s.find('&') != std::string::npos) s = "echo " + s;
      return s;
    }
    case 15:
      return "echo " + std::string(static_cast<std::size_t>(60 + r.below(80)),
                                   static_cast<char>('a' + r.below(26)));
    case 16: return "echo $(a";
    case 17: return "set a = $a$a$a";
    case 18: return "";
    case 19: return "   ";
    default: return "echo" + words(r, 3);
  }
}

// The keys that type a line, with editing mixed in for some lines: cursor
// moves, deletions, history recalls and stray bytes that the editor drops.
// A background program that writes races the prompt, so no edit makes one:
// no "&" is typed, and no line with "&" is recalled (`recallSafe`).
std::string keys(Rng& r, const std::string& text, bool edit, bool recallSafe) {
  if (!edit) return text;
  auto key = [&] {
    const int first = recallSafe ? 0 : 2;  // kKeys begins with Up and Down
    return kKeys[first + r.below(static_cast<int>(std::size(kKeys)) - first)];
  };
  std::string k;
  for (char c : text) {
    k += c;
    if (r.chance(12)) k += key();
  }
  const int extra = r.below(12);
  for (int i = 0; i < extra; ++i) {
    if (r.chance(60)) {
      k += key();
    } else {
      const char c = static_cast<char>(' ' + r.below(95));
      k += c == '&' ? '+' : c;
    }
  }
  // A sequence left open would swallow the Enter: close it with bytes that
  // the editor drops or inserts.
  const auto tail = std::string_view(k).substr(k.size() >= 2 ? k.size() - 2 : 0);
  if (tail.ends_with("\x1b") || tail == "\x1b[") k += "zz";
  return k;
}

bool safeToEdit(const std::string& text) {
  // Editing could turn a sandbox program line into something that reads the
  // terminal, and a line with "&" into a program in the background, whose
  // messages race the prompt; built-ins and arithmetic are safe to mangle.
  if (text.find('&') != std::string::npos) return false;
  return text.rfind("echo", 0) == 0 || text.rfind("set", 0) == 0 || text.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BINARY [LINES [SEED]]\n", argv[0]);
    return 2;
  }
  const int lines = argc > 2 ? std::atoi(argv[2]) : 400;
  Rng r{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0x5eed2026ULL};
  makeFixture();

  const std::string path = std::string("PATH=") + kFixture + "/bin";
  char* envp[] = {const_cast<char*>(path.c_str()),
                  const_cast<char*>("TERM=xterm"),
                  const_cast<char*>("HOME=/root"),
                  const_cast<char*>("USER=root"),
                  const_cast<char*>("X=a=b"),
                  const_cast<char*>("D=a$"),
                  nullptr};
  // The shell starts in "/", so a relative name would not find it there.
  char* binary = ::realpath(argv[1], nullptr);
  if (!binary) {
    std::perror(argv[1]);
    return 2;
  }
  Pty sh(binary, envp);
  if (!sh.ok()) {
    std::perror("forkpty");
    return 2;
  }
  auto promptAfter = [](std::size_t from) {
    return [from](const std::string& out) {
      const auto nl = out.find('\n', from);
      return nl != std::string::npos && out.find("$$ ", nl) != std::string::npos &&
             out.size() >= 3 && out.compare(out.size() - 3, 3, "$$ ") == 0;
    };
  };
  int status = 0;
  std::vector<std::string> recent;  // what the history holds, as far as it matters
  if (!sh.readUntil([](const std::string& o) { return o.find("$$ ") != std::string::npos; },
                    5000)) {
    status = 1;
  }
  for (int i = 0; i < lines && status == 0; ++i) {
    const std::string text = line(r);
    bool recallSafe = true;
    for (const std::string& h : recent) recallSafe &= h.find('&') == std::string::npos;
    std::string k = keys(r, text, safeToEdit(text) && r.chance(40), recallSafe) + "\n";
    recent.push_back(text);
    if (recent.size() > 5) recent.erase(recent.begin());
    const std::size_t from = sh.out.size();
    // In pieces of random size, as keys arrive from a real keyboard or a paste.
    while (!k.empty()) {
      const std::size_t n =
          std::min<std::size_t>(k.size(), 1 + static_cast<std::size_t>(r.below(12)));
      sh.type(std::string_view(k).substr(0, n));
      k.erase(0, n);
    }
    if (!sh.readUntil(promptAfter(from), 10000)) {
      sh.out += "\n[no prompt after line " + std::to_string(i + 1) + "]\n";
      status = 1;
    }
  }
  if (status == 0) {
    sh.type("exit\n");
    const int st = sh.wait(5000);
    sh.out += "\n[ended: " + std::to_string(st) + "]\n";
  }
  std::fwrite(sh.out.data(), 1, sh.out.size(), stdout);
  return status;
}
