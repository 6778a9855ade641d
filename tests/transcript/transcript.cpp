// Types random lines and keys into a shell binary in a pseudo-terminal and
// writes what was typed and everything the shell wrote to standard output,
// as text: the shell's bytes escaped where they are no printable ASCII (its
// KOI8-R shown as the letters they are, a run of one cursor move as the move
// and ×count), every newline of it ending a line of the transcript, and the
// keys of each line between « and ». Two
// binaries that behave alike give the same transcript:
//
//   mavok_transcript OLD > a; mavok_transcript NEW > b; cmp a b
//
// and tests/transcript/golden compares one with the transcripts kept here.
//
// The session is made to be repeatable: a fixed environment, working
// directories that exist on every system, a sandbox of harmless programs as
// the only PATH (in a private temporary folder, whose name is written as
// <fixture>), and no key that could race the shell: no signal keys, no flow
// control, no program in the background that writes, and nothing typed
// before the shell waits for a key with all its output written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/cursor.hpp"
#include "support/escape.hpp"
#include "support/koi8_decode.hpp"
#include "support/line_runner.hpp"
#include "support/pty.hpp"
#include "support/temp_dir.hpp"

namespace {

using mavok::test::in;
using mavok::test::LineRunner;
using mavok::test::Pty;

// The shell's longest line: a line typed longer may lose keys.
constexpr std::size_t kMaxLine = 127;
constexpr int kLineTimeoutMs = 10000;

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

// The sandbox: programs that end at once and write only to the terminal.
void makeFixture(const mavok::test::TempDir& dir) {
  dir.mkdir("bin");
  for (const auto& [target, name] :
       {std::pair{"/bin/true", "true"}, std::pair{"/bin/false", "false"},
        std::pair{"/bin/echo", "say"}})
    if (::symlink(target, (dir.path() + "/bin/" + name).c_str()) != 0)
      throw std::runtime_error(std::string("cannot link ") + name + " in the fixture");
  dir.write("bin/args", "#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\"; echo\nexit 3\n", 0755);
  dir.write("bin/plain", "echo no interpreter line\n", 0755);
  dir.write("bin/closed", "#!/bin/sh\necho unreachable\n", 0644);
  dir.write("bin/badsh", "#! /bin/sh\necho unreachable\n", 0755);
  dir.write("bin/nointerp", "#!/nonexistent/sh\necho unreachable\n", 0755);
}

// ---- The transcript ---------------------------------------------------------

class Transcript {
 public:
  explicit Transcript(std::string fixture) : fixture_(std::move(fixture)) {}

  // What the shell wrote; the fixture's name is replaced first.
  void output(std::string_view bytes) {
    std::string raw(bytes);
    for (std::size_t at; (at = raw.find(fixture_)) != std::string::npos;)
      raw.replace(at, fixture_.size(), "<fixture>");
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const auto c = static_cast<unsigned char>(raw[i]);
      if (c >= 0x80) {
        std::size_t j = i;
        while (j < raw.size() && static_cast<unsigned char>(raw[j]) >= 0x80) ++j;
        text_ += mavok::test::fromKoi8(std::string_view(raw).substr(i, j - i));
        i = j - 1;
      } else if (const std::size_t n = repeats(raw, i); n > 1) {
        // The editor moves the cursor a column at a time: a run of one
        // move is written once with its count, after a sign that no
        // output shows.
        text_ += "\\e[";
        text_ += raw[i + 2];
        text_ += "\xc3\x97" + std::to_string(n);  // ×
        i += 3 * n - 1;
      } else {
        mavok::test::escapeByte(text_, c);
        if (c == '\n') text_ += '\n';
      }
    }
  }
  void keys(std::string_view bytes) {
    text_ += "\xc2\xab";  // «
    text_ += mavok::test::escaped(bytes);
    text_ += "\xc2\xbb";  // »
  }
  void note(const std::string& what) {
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    text_ += "[" + what + "]\n";
  }
  const std::string& text() const { return text_; }

 private:
  // How often the cursor move right or left at `at` comes in a row; 0 when
  // there is none.
  static std::size_t repeats(std::string_view raw, std::size_t at) {
    const std::string_view move = raw.substr(at, 3);
    if (move != mavok::test::cursor::kRight && move != mavok::test::cursor::kLeft) return 0;
    std::size_t n = 1;
    while (raw.substr(at + 3 * n, 3) == move) ++n;
    return n;
  }
  std::string fixture_;
  std::string text_;
};

// ---- The lines --------------------------------------------------------------

const char* const kNames[] = {"a", "b", "x", "n", "home", "status", "path", "HOME", "CWD", "v1"};
const char* const kWords[] = {"a",  "bc",  "x=y", "-l",    "1+2",   "(1)",  "'q'",   "a/b",
                              "..", "/",   "+",   "%",     "*",     "=",    "2+",    "!?",
                              ":?", "@_,", "cd.", "cd..x", "exits", "EXIT", "echo1", "a,b",
                              "~",  "~/x", "a#b", "#",     "[",     "a[b",  "\\",    "a\\b"};
const char* const kOps[] = {"+", "-", "*", "/", "%", "^"};
const char* const kNums[] = {"0",   "1",  "2",   "3",   "7",  "10", "0.5",
                             "1e3", "-2", "100", "abc", "1x", "$n"};
// Editing keys, keys the editor drops and stray bytes; a line that loses a
// byte from 0x80 (a KOI8-R letter), a key past its length or what Ctrl-Y
// brings back may be kept by the editor instead of run (see typeLine). The
// keys that recall a line come first (kRecallKeys). Tab is never typed: it
// completes from the directories the session stands in, and "/" or "/tmp"
// hold other names on every system and at every run.
const char* const kKeys[] = {
    "\x1b[A",
    "\x1b[B",
    "\x10",  // Ctrl-P
    "\x0e",  // Ctrl-N
    "\x1b[C",
    "\x1b[D",
    "\x1b[1~",
    "\x1b[3~",
    "\x1b[4~",
    "\x7f",
    "\x1bx",
    "\x1b[2~",
    "\x1b[H",
    "\x1b[F",
    "\x1bOH",
    "\x1bOF",
    "\x1b[1;5C",
    "\x1b[1;5D",
    "\x1b[1x",
    "\x1b[Z",
    "\x1b",
    "\x1b[",
    "\x1bO",
    "\xa3",
    "\x01",
    "\x08",
    "\x80",
    "\xc1",
    "\xd0\xd2\xc9",
    "\xff",
    "\x1b[5~",
    "\x1b[6~",
    "\x1b[200~pasted\x1b[201~",
    "\x05",  // Ctrl-E
    "\x02",  // Ctrl-B
    "\x06",  // Ctrl-F
    "\x0b",  // Ctrl-K
    "\x15",  // Ctrl-U
    "\x17",  // Ctrl-W
    "\x19",  // Ctrl-Y
    "\x0c",  // Ctrl-L
    "\033b",
    "\033f",
    "\033d",
    "\x1b\x7f",
    "\x1b[1;3C",
    "\x1b[1;3D",
};
constexpr int kRecallKeys = 4;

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
      // Directories every system has: the working directory shows in pwd.
      const char* const dirs[] = {"/",   "/tmp", "/nonexistent", "..",          "$HOME",
                                  "usr", "/ x",  "= x",          "/etc/passwd", "\"/usr\""};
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
      const char* const progs[] = {"true",         "false",     "say hello world", "args one two",
                                   "plain",        "closed",    "badsh",           "nosuchcommand",
                                   "/etc/passwd",  "./nosuch",  "{ 1 + 2 } x",     "true &",
                                   "false & }",    "say a = b", "args exit",       "$nosuch",
                                   "\"say\" q",    "nointerp",  "true & #",        "say a,b",
                                   "args a[b ~ \\"};
      return r.pick(progs);
    }
    case 14: {
      // Token soup: mostly syntax errors.
      const char* const toks[] = {"}",    "{", "=", "+ ", "(",  ")",    "set", "cd", "echo",
                                  "exit", "#", "^", "~",  "\"", "\"\"", "[",   "\\", "`"};
      std::string s = r.chance(50) ? "echo" : r.pick(toks);
      const int n = 1 + r.below(5);
      for (int i = 0; i < n; ++i) s += std::string(r.chance(70) ? " " : "") + r.pick(toks);
      // A line that would end the session is kept for the very end: such
      // soup is made an argument of echo.
      if (s.rfind("exit", 0) == 0) s = "echo " + s;
      return s;
    }
    case 15:  // lines of about the editor's length, most longer
      return "echo " + std::string(static_cast<std::size_t>(100 + r.below(60)),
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
    const int first = recallSafe ? 0 : kRecallKeys;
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
      // No operator of the lists, pipelines and redirections: the lines keep
      // to what every version of the shell reads alike.
      const char c = static_cast<char>(' ' + r.below(95));
      k += std::string_view("&;<>|").find(c) == std::string_view::npos ? c : '+';
    }
  }
  // A sequence left open would swallow the Enter: close it with bytes that
  // the editor drops or inserts.
  const auto tail = std::string_view(k).substr(k.size() >= 2 ? k.size() - 2 : 0);
  if (tail.ends_with("\x1b") || tail == "\x1b[" || tail == "\x1bO") k += "zz";
  return k;
}

bool safeToEdit(const std::string& text) {
  // Editing could turn a sandbox program line into something that reads the
  // terminal, and a line with "&" into a program in the background, whose
  // messages race the prompt; built-ins and arithmetic are safe to mangle.
  if (text.find('&') != std::string::npos) return false;
  return text.rfind("echo", 0) == 0 || text.rfind("set", 0) == 0 || text.empty();
}

// Whether the keys of a line may lose one: the editor then may keep the line
// and warn instead of running it, and the next Enter runs it.
bool mayLose(std::string_view keys) {
  return keys.size() > kMaxLine || std::ranges::any_of(keys, [](char c) {
           return c == '\x19' || static_cast<unsigned char>(c) >= 0x80;
         });
}

class Session {
 public:
  Session(Pty& sh, Transcript& t) : sh_(sh), t_(t), lines_(sh) {}

  // Waits for the first prompt and for the shell to wait for the first key,
  // then takes in all it wrote. False when it does not come.
  bool start() { return lines_.firstPrompt(in(kLineTimeoutMs)).ok && settle(); }

  // What the shell wrote since the last of it went into the transcript.
  void showRest() {
    t_.output(std::string_view(sh_.output()).substr(shown_));
    shown_ = sh_.output().size();
  }

  // Types the keys of a line and its Enter as by hand, each in a read of its
  // own, and waits for the shell to come back.
  // A line that has lost a key may be kept with a warning (a message right
  // after the Enter); an Enter more runs it. On a shell that runs every line
  // at once, that Enter runs an empty line after some that printed a
  // message, which is as repeatable.
  bool typeLine(Rng& r, const std::string& k) {
    const bool retry = mayLose(k + '\n');
    t_.keys(k + '\n');
    // The kept sessions cut the keys into pieces of random size; the draws
    // stay, so that the lines after this one stay those kept.
    for (std::size_t left = k.size() + 1; left > 0;)
      left -= std::min<std::size_t>(left, 1 + static_cast<std::size_t>(r.below(12)));
    const auto a = lines_.lineKeyByKey(k, in(kLineTimeoutMs));
    if (!a.ok || !settle()) return false;
    const std::string_view out = std::string_view(sh_.output()).substr(a.said);
    if (!retry || out.rfind("mavok: ", 0) != 0) return true;
    t_.keys("\n");
    return lines_.line("", in(kLineTimeoutMs)).ok && settle();
  }

 private:
  // Once the shell waits for the next key, everything it wrote goes into
  // the transcript, so that where one piece of it ends does not depend on
  // how fast the reads were.
  bool settle() {
    if (!lines_.settle(in(kLineTimeoutMs))) return false;
    showRest();
    return true;
  }

  Pty& sh_;
  Transcript& t_;
  LineRunner lines_;
  std::size_t shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BINARY [LINES [SEED]]\n", argv[0]);
    return 2;
  }
  const int lines = argc > 2 ? std::atoi(argv[2]) : 400;
  Rng r{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0x5eed2026ULL};
  // The shell starts in "/", so a relative name would not find it there.
  char* binary = ::realpath(argv[1], nullptr);
  if (!binary) {
    std::perror(argv[1]);
    return 2;
  }
  int status = 0;
  try {
    const mavok::test::TempDir fixture;
    makeFixture(fixture);
    Transcript t(fixture.path());
    Pty sh({.argv = {binary},
            .env = {"PATH=" + fixture.path() + "/bin", "TERM=xterm", "HOME=/usr", "USER=nobody",
                    "X=a=b", "D=a$"},
            .cwd = "/",
            .mapOutput = false,
            .splitStderr = false,
            .inChild = {}});
    std::free(binary);
    Session session(sh, t);
    if (!session.start()) {
      t.note("no first prompt");
      status = 1;
    }
    std::vector<std::string> recent;  // what the history holds, as far as it matters
    for (int i = 0; i < lines && status == 0; ++i) {
      const std::string text = line(r);
      bool recallSafe = true;
      for (const std::string& h : recent) recallSafe &= h.find('&') == std::string::npos;
      std::string k = keys(r, text, safeToEdit(text) && r.chance(40), recallSafe);
      recent.push_back(text);
      if (recent.size() > 5) recent.erase(recent.begin());
      if (!session.typeLine(r, k)) {
        session.showRest();
        t.note("no prompt after line " + std::to_string(i + 1));
        status = 1;
      }
    }
    if (status == 0) {
      t.keys("exit\n");
      mavok::test::typeKeyByKey(sh, "exit\n", in(kLineTimeoutMs));
      const int st = sh.waitExit(in(5000));
      session.showRest();
      t.note("ended: " + std::to_string(st));
      if (st != 0) status = 1;
    }
    std::fwrite(t.text().data(), 1, t.text().size(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mavok_transcript: %s\n", e.what());
    return 2;
  }
  return status;
}
