// Random keys typed into the real shell, checked against a model of its
// editor written here from what a user is promised: every byte the shell
// paints, the screen it leaves after every read, nothing drawn past the last
// column, and the terminal's attributes at every line.
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_shell.hpp"
#include "support/screen.hpp"

namespace {

using mavok::test::PtyShell;
using mavok::test::Screen;

constexpr int kColumns = 80;
constexpr int kPromptWidth = 3;
constexpr int kWindow = 76;    // the columns of text between the marks
constexpr int kLineMax = 127;  // characters a line holds
constexpr int kHistory = 5;    // lines Up and Down reach back to
constexpr std::string_view kStep = "\x1b[C";

// The editor as a user sees it: the line and its cursor, the window's
// offset, a half-read escape sequence and the lines finished before.
class Model {
 public:
  // One key byte, never Enter or Ctrl-D; what it paints goes to `out`.
  void key(unsigned char b) {
    switch (state_) {
      case State::kPlain:
        if (b == 27) {
          state_ = State::kEscape;
        } else if (b == 127) {
          if (cursor_ > 0) {
            --cursor_;
            deleteAtCursor();
          }
        } else if (b >= 0x20 && b <= 0x7e && text_.size() < kLineMax) {
          text_.insert(text_.begin() + cursor_, static_cast<char>(b));
          ++cursor_;
          repaint();
        }
        return;
      case State::kEscape: state_ = b == '[' ? State::kBracket : State::kPlain; return;
      case State::kBracket:
        state_ = State::kPlain;
        if (b == 'A') recall(older());
        if (b == 'B') recall(newer());
        if (b == 'C' || b == 'D') {
          cursor_ += b == 'C' ? 1 : -1;
          repaint();
        }
        if (b == '1' || b == '3' || b == '4') {
          selector_ = static_cast<char>(b);
          state_ = State::kTilde;
        }
        return;
      case State::kTilde:
        state_ = State::kPlain;
        if (b != '~') return;
        if (selector_ == '3') {
          deleteAtCursor();
        } else {
          cursor_ = selector_ == '1' ? 0 : length();
          repaint();
        }
        return;
    }
  }

  // Enter: the line is recorded and the next one starts after `output`.
  void enter(std::string_view output) {
    if (past_.size() == kHistory) past_.erase(past_.begin());
    past_.push_back(text_);
    pos_ = static_cast<int>(past_.size());
    out += "\n";
    out += output;
    out += "$$ ";
    text_.clear();
    cursor_ = offset_ = 0;
    painted_ = false;
  }

  // Keys that leave any escape sequence and then empty the line, painting
  // nothing a user would mind.
  std::string emptying() const {
    std::string keys;
    if (state_ == State::kEscape || state_ == State::kTilde) keys += 'z';  // dropped with it
    if (state_ == State::kBracket) keys += 'Z';  // an unknown selector: dropped
    if (text_.empty()) return keys;
    keys += "\x1b[1~";  // Home, then Delete for every character
    for (std::size_t i = 0; i < text_.size(); ++i) keys += "\x1b[3~";
    return keys;
  }

  // The row the cursor is on, and the cursor's column.
  std::string row() const {
    std::string r(kColumns, ' ');
    r.replace(0, 3, "$$ ");
    if (!painted_) return r;
    r[1] = offset_ != 0 ? '<' : '$';
    const std::string shown = text_.substr(static_cast<std::size_t>(offset_), kWindow);
    r.replace(3, shown.size(), shown);
    const int mark = std::min(kPromptWidth + static_cast<int>(shown.size()) + 1, kColumns - 1);
    r[static_cast<std::size_t>(mark)] = offset_ + kWindow < length() ? '>' : ' ';
    return r;
  }
  int column() const { return kPromptWidth + cursor_ - offset_; }
  bool empty() const { return text_.empty() && state_ == State::kPlain; }

  std::string out;  // what the shell is to paint, not yet seen

 private:
  enum class State { kPlain, kEscape, kBracket, kTilde };

  int length() const { return static_cast<int>(text_.size()); }

  void repaint() {
    cursor_ = std::clamp(cursor_, 0, length());
    offset_ = std::clamp(offset_, cursor_ - kWindow, cursor_);
    out += "\r";
    out += kStep;
    out += offset_ != 0 ? '<' : '$';
    out += kStep;
    out += "\x1b[K";
    out += text_.substr(static_cast<std::size_t>(offset_), kWindow);
    out += kStep;
    out += offset_ + kWindow < length() ? '>' : ' ';
    out += "\r";
    for (int i = 0; i < column(); ++i) out += kStep;
    painted_ = true;
  }

  void deleteAtCursor() {
    if (cursor_ >= length()) return;
    text_.erase(static_cast<std::size_t>(cursor_), 1);
    // A scrolled window that no longer reaches past its right edge fills up
    // from the left, the cursor keeping its column.
    if (offset_ != 0 && length() - offset_ < kWindow) {
      --offset_;
      --cursor_;
    }
    repaint();
  }

  std::optional<std::string> older() {
    if (pos_ == 0) return std::nullopt;
    return past_[static_cast<std::size_t>(--pos_)];
  }
  std::optional<std::string> newer() {
    const int n = static_cast<int>(past_.size());
    if (pos_ == n || ++pos_ == n) return std::nullopt;
    return past_[static_cast<std::size_t>(pos_)];
  }
  void recall(const std::optional<std::string>& entry) {
    if (!entry) return;
    text_ = *entry;
    cursor_ = offset_ = 0;
    repaint();
  }

  std::string text_;
  int cursor_ = 0;
  int offset_ = 0;
  bool painted_ = false;  // the prompt alone is on the row until a repaint
  State state_ = State::kPlain;
  char selector_ = 0;
  std::vector<std::string> past_;
  int pos_ = 0;
};

// Bytes that never reach the editor as keys on the test terminal, or that
// end the line or the shell: the signal keys, flow control, carriage return
// (read as Enter), Enter and Ctrl-D.
constexpr bool typable(unsigned char b) {
  return b != 0x03 && b != 0x04 && b != '\n' && b != '\r' && b != 0x11 && b != 0x13 && b != 0x1a &&
         b != 0x1c;
}

class Keys {
 public:
  explicit Keys(unsigned seed) : rng_(seed) {}

  // The next burst of keys, typed in one write.
  std::string burst() {
    static const std::vector<std::string> sequences = {"\x1b[A",  "\x1b[B",  "\x1b[C",    "\x1b[D",
                                                       "\x1b[1~", "\x1b[3~", "\x1b[4~",   "\x1b[2~",
                                                       "\x1b[5~", "\x1b[6~", "\x1b[1;5C", "\x1b[Z"};
    const auto& seq = sequences[pick(sequences.size())];
    std::string s;
    switch (pick(10)) {
      case 0:  // anything
        for (int i = 0, n = between(1, 12); i < n; ++i) s += byte(0, 255);
        break;
      case 1:  // whole sequences
        for (int i = 0, n = between(1, 4); i < n; ++i) s += sequences[pick(sequences.size())];
        break;
      case 2:  // a sequence cut, and what follows it
        s = seq.substr(0, static_cast<std::size_t>(between(1, static_cast<int>(seq.size()) - 1)));
        for (int i = 0, n = between(0, 3); i < n; ++i) s += byte(0, 255);
        break;
      case 3:  // control bytes
        for (int i = 0, n = between(1, 8); i < n; ++i) s += pick(8) ? byte(0, 31) : '\x7f';
        break;
      case 4:  // bytes from 0x80, as a KOI8-R or UTF-8 text brings
        for (int i = 0, n = between(1, 8); i < n; ++i) s += byte(0x80, 0xff);
        break;
      case 5:  // a Backspace storm
        s.assign(static_cast<std::size_t>(between(20, 150)), '\x7f');
        break;
      case 6:  // a Delete storm from the start or the middle
        s = pick(2) ? "\x1b[1~" : repeat("\x1b[D", between(1, 60));
        s += repeat("\x1b[3~", between(10, 80));
        break;
      case 7:  // text enough to fill a line and more
        for (int i = 0, n = between(20, 140); i < n; ++i) s += byte(0x20, 0x7e);
        break;
      case 8:  // the cursor walking
        s = repeat(pick(2) ? "\x1b[C" : "\x1b[D", between(10, 100));
        break;
      default:  // a few characters, as typed
        for (int i = 0, n = between(1, 4); i < n; ++i) s += byte(0x20, 0x7e);
        break;
    }
    return s;
  }

  // A line to run now and then, so that Up and Down have lines to bring
  // back: `echo` and one word, longer than the window at times, but whose
  // output fits on a row.
  std::string command() {
    std::string word = "w";
    for (int i = 0, n = between(0, kColumns - 2); i < n; ++i)
      word += "abcdefghijklmnopqrstuvwxyz0123456789"[pick(36)];
    return "echo " + word;
  }

  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::size_t pick(std::size_t n) {
    return static_cast<std::size_t>(between(0, static_cast<int>(n) - 1));
  }

 private:
  char byte(int lo, int hi) {
    for (;;) {
      const auto b = static_cast<unsigned char>(between(lo, hi));
      if (typable(b)) return static_cast<char>(b);
    }
  }
  static std::string repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  }

  std::mt19937 rng_;
};

std::string visible(std::string_view s) {
  std::string r;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      r += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      r += hex;
    }
  }
  return r;
}

termios attrs(const PtyShell& sh) {
  termios t{};
  EXPECT_EQ(::tcgetattr(sh.master(), &t), 0);
  return t;
}

// The start of a long burst of keys, for a trace.
std::string brief(std::string_view keys) {
  std::string v = visible(keys.substr(0, 60));
  return keys.size() > 60 ? v + "... (" + std::to_string(keys.size()) + " bytes)" : v;
}

// Where `got` first leaves `want`, with the bytes around it.
std::string difference(std::string_view got, std::string_view want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + " of " + std::to_string(want.size()) +
         "\n  got:  " + visible(got.substr(from, 120)) +
         "\n  want: " + visible(want.substr(from, 120));
}

bool sameAttrs(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TEST(KeysAgainstAModel, EveryReadPaintsWhatTheModelPaints) {
  constexpr unsigned kSeed = 20240607;
  constexpr std::size_t kBytes = 100000;
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  Keys keys(kSeed);
  Model model;
  Screen screen;
  PtyShell sh;
  screen.feed(sh.waitPrompt());

  const termios work = attrs(sh);
  ASSERT_FALSE(work.c_lflag & (ICANON | ECHO));
  ASSERT_TRUE(work.c_lflag & ISIG);
  ASSERT_TRUE(work.c_lflag & TOSTOP);

  std::size_t typed = 0;
  int lines = 0;
  // Types `bytes` into the model and the shell, then checks what came back.
  auto type = [&](const std::string& bytes, const std::string& trace) {
    SCOPED_TRACE(trace);
    sh.type(bytes);
    typed += bytes.size();
    const std::string want = std::exchange(model.out, {});
    if (!want.empty()) {
      const std::string got = sh.readUntil(want, 3000);
      ASSERT_TRUE(got == want) << difference(got, want);
      screen.feed(got);
    }
    ASSERT_EQ(screen.line(), model.row());
    ASSERT_EQ(screen.col(), model.column());
    ASSERT_EQ(screen.overflows(), 0);
    ASSERT_EQ(visible(screen.unknown()), "");
  };

  while (typed < kBytes) {
    const std::string burst = keys.burst();
    for (unsigned char b : burst) model.key(b);
    type(burst, "typed " + brief(burst));
    if (testing::Test::HasFatalFailure()) return;
    if (keys.pick(12) != 0) continue;

    // The end of a line: emptied, then Enter alone or with a line to run.
    const std::string emptying = model.emptying();
    for (unsigned char b : emptying) model.key(b);
    ASSERT_TRUE(model.empty());
    std::string line = keys.pick(2) ? keys.command() : "";
    for (unsigned char b : line) model.key(b);
    model.enter(line.empty() ? "" : line.substr(5) + "\n");
    type(emptying + line + "\n", "ended the line with " + brief(emptying + line));
    if (testing::Test::HasFatalFailure()) return;
    ++lines;
    termios now = attrs(sh);
    ASSERT_TRUE(sameAttrs(now, work))
        << "line " << lines << ": lflag " << std::hex << now.c_lflag << " against " << work.c_lflag;
  }

  sh.type("\x04");
  const int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(visible(sh.drain(0)), "\\x0a");
  // The terminal as the shell found it: its own line editing and echo back,
  // background writers no longer stopped, nothing else touched.
  termios after = attrs(sh);
  termios want = work;
  want.c_lflag = (work.c_lflag | ICANON | ECHO) & ~static_cast<tcflag_t>(TOSTOP);
  EXPECT_TRUE(sameAttrs(after, want)) << std::hex << after.c_lflag << " against " << want.c_lflag;
  EXPECT_GT(lines, 100);
  std::printf("typed %zu key bytes over %d lines; the shell wrote %zu bytes\n", typed, lines,
              sh.output().size());
}

}  // namespace
