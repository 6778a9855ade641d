// Random keys typed into the real shell, checked against a model of its
// editor written here from what a user is promised: every byte the shell
// paints, the screen it leaves after every read, nothing drawn past the last
// column, and the terminal's attributes at every line.
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"
#include "support/screen.hpp"
#include "terminal_size.hpp"

namespace {

using mavok::test::PtyShell;
using mavok::test::Screen;

constexpr int kPromptWidth = 3;
constexpr int kLineMax = 127;             // characters a line holds
constexpr int kHistory = 5;               // lines Up and Down reach back to
constexpr std::size_t kSequenceMax = 32;  // bytes a control sequence may collect
constexpr std::string_view kStep = "\x1b[C";

// The terminal's encoding, as the shell is told it by LANG.
enum class Encoding { kKoi8r, kUtf8 };

// What a user of each encoding is promised a letter is, for the bytes the
// keys below bring: the Cyrillic bytes of KOI8-R; in UTF-8 a sequence of
// two bytes (the keys bring no longer one) of a code point from U+00A0 that
// is not a combining mark.
constexpr bool koi8Letter(unsigned char b) { return b >= 0xC0 || b == 0xA3 || b == 0xB3; }
constexpr bool utf8Lead(unsigned char b) { return b >= 0xC2 && b <= 0xDF; }
constexpr bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
constexpr bool utf8Letter(unsigned char lead, unsigned char next) {
  const unsigned cp = (lead & 0x1FU) << 6 | (next & 0x3FU);
  constexpr unsigned kMarks[][2] = {{0x300, 0x36F}, {0x483, 0x489}, {0x591, 0x5BD}, {0x5BF, 0x5BF},
                                    {0x5C1, 0x5C2}, {0x5C4, 0x5C5}, {0x5C7, 0x5C7}, {0x610, 0x61A},
                                    {0x64B, 0x65F}, {0x670, 0x670}, {0x6D6, 0x6DC}, {0x6DF, 0x6E4},
                                    {0x6E7, 0x6E8}, {0x6EA, 0x6ED}, {0x711, 0x711}, {0x730, 0x74A},
                                    {0x7A6, 0x7B0}, {0x7EB, 0x7F3}, {0x7FD, 0x7FD}};
  return cp >= 0xA0 &&
         std::ranges::none_of(kMarks, [cp](const auto& m) { return cp >= m[0] && cp <= m[1]; });
}

// The editor as a user sees it on a terminal of `columns` columns: the line
// and its cursor, the window's offset, a half-read escape sequence, whether
// typed text was lost, what the last cut took, and the lines finished
// before.
class Model {
 public:
  Model(int columns, Encoding enc)
      : columns_(columns),
        window_(columns - 1 - kPromptWidth),
        enc_(enc),
        // Standard error shares the terminal: the warning of Enter on a line
        // that lost text.
        warning_(mavok::test::text(
            mavok::msg::kInputLost, {},
            enc == Encoding::kUtf8 ? mavok::msg::Charset::kUtf8 : mavok::msg::Charset::kKoi8r)) {}

  // One key byte, never Enter or Ctrl-D; what it paints goes to `out`.
  void key(unsigned char b) {
    // The second byte of a UTF-8 letter; any other cuts it, and is a key.
    if (!pending_.empty()) {
      const auto lead = static_cast<unsigned char>(pending_[0]);
      pending_.clear();
      if (continuation(b)) {
        if (utf8Letter(lead, b)) insert({static_cast<char>(lead), static_cast<char>(b)});
        else lose();
        return;
      }
      lose();
    }
    // ESC and DEL is Alt-Backspace; any other byte no terminal puts in a
    // sequence ends it and is a key itself.
    if (state_ == State::kEscape && b == 127) {
      state_ = State::kPlain;
      return cut(wordStart(), cursor_, false);
    }
    if (state_ != State::kPlain && (b < 0x20 || b > 0x7e)) state_ = State::kPlain;
    switch (state_) {
      case State::kPlain:
        if (b == 27) {
          state_ = State::kEscape;
        } else if (b == 127 || b == 8) {
          if (cursor_ > 0) {
            --cursor_;
            deleteAtCursor();
          }
        } else if (b < 0x20 && control(b)) {
        } else if ((b >= 0x20 && b <= 0x7e) ||
                   (b >= 0x80 && enc_ == Encoding::kKoi8r && koi8Letter(b))) {
          insert(std::string(1, static_cast<char>(b)));
        } else if (b >= 0x80 && enc_ == Encoding::kUtf8 && utf8Lead(b)) {
          pending_ = std::string(1, static_cast<char>(b));
        } else if (b >= 0x20) {
          lose();
        }
        return;
      case State::kEscape:
        state_ = b == '[' ? State::kControl : b == 'O' ? State::kThree : State::kPlain;
        params_.clear();
        if (b == 'b') moveTo(wordStart());
        if (b == 'f') moveTo(wordEnd());
        if (b == 'd') cut(cursor_, wordEnd(), true);
        return;
      case State::kThree:
        state_ = State::kPlain;
        act(b);
        return;
      case State::kControl:
        if (b < 0x40) {
          params_ += static_cast<char>(b);
          return;
        }
        state_ = State::kPlain;
        if (params_.size() <= kSequenceMax) act(b);
        return;
    }
  }

  bool lost() const { return lost_; }

  // Enter on a line that lost text: a newline, the warning, and the line
  // again under it, the cursor where it was.
  void warn() {
    // Enter ends a sequence left open as any byte that is no part of one,
    // and a letter left open too.
    state_ = State::kPlain;
    pending_.clear();
    endOfRead();
    out += "\n";
    out += warning_;
    out += "$$ ";
    repaint();
    lost_ = false;
  }

  // Enter: the line is recorded and the next one starts after `output`.
  const std::string& warning() const { return warning_; }

  void enter(std::string_view output) {
    if (past_.size() == kHistory) past_.erase(past_.begin());
    past_.push_back(text_);
    pos_ = static_cast<int>(past_.size());
    endOfRead();
    out += "\n";
    out += output;
    out += "$$ ";
    text_.clear();
    cursor_ = offset_ = 0;
    painted_ = false;
    lost_ = false;
  }

  // Keys that leave any escape sequence and then empty the line, painting
  // nothing a user would mind.
  std::string emptying() const {
    std::string keys;
    if (state_ != State::kPlain) keys += 'z';  // a final byte, or a second: dropped
    if (!pending_.empty()) keys += '\x01';     // Ctrl-A: the letter is cut
    if (text_.empty()) return keys;
    // Home and Ctrl-K: lines of letters hold more than lines of lost bytes
    // did, and a Delete for each would take the walk's bytes from its lines.
    keys += "\x1b[1~\x0b";
    return keys;
  }

  // The row the cursor is on, and the cursor's column.
  std::string row() const {
    std::vector<std::string> r(static_cast<std::size_t>(columns_), " ");
    r[0] = "$";
    r[1] = "$";
    if (painted_) {
      r[1] = offset_ != 0 ? "<" : "$";
      const int shown = std::min(window_, length() - offset_);
      for (int i = 0; i < shown; ++i) {
        const auto at = static_cast<std::size_t>(i);
        r[static_cast<std::size_t>(kPromptWidth) + at] =
            text_[static_cast<std::size_t>(offset_) + at];
      }
      const int mark = std::min(kPromptWidth + shown + 1, columns_ - 1);
      r[static_cast<std::size_t>(mark)] = offset_ + window_ < length() ? ">" : " ";
    }
    std::string joined;
    for (const std::string& c : r) joined += c;
    return joined;
  }
  int column() const { return kPromptWidth + cursor_ - offset_; }
  bool empty() const { return text_.empty() && state_ == State::kPlain && pending_.empty(); }

  // The keys of a read are used up: the line is painted once, as the last
  // key left it, before the bells that came after that key's repaint.
  void endOfRead() {
    if (!held_) return;
    held_ = false;
    std::string line = "\r";
    line += kStep;
    line += offset_ != 0 ? '<' : '$';
    line += kStep;
    line += "\x1b[K";
    for (const std::string& c : range(offset_, std::min(offset_ + window_, length()))) line += c;
    line += kStep;
    line += offset_ + window_ < length() ? '>' : ' ';
    line += "\r";
    for (int i = 0; i < column(); ++i) line += kStep;
    out.insert(heldAt_, line);
  }

  std::string out;  // what the shell is to paint, not yet seen

 private:
  // After ESC; in ESC [ up to its final byte; after ESC O.
  enum class State { kPlain, kEscape, kControl, kThree };

  int length() const { return static_cast<int>(text_.size()); }
  using Text = std::vector<std::string>;  // a character each
  Text range(int from, int to) const { return Text(text_.begin() + from, text_.begin() + to); }

  // A character typed: in at the cursor, or lost on a full line.
  void insert(std::string c) {
    if (length() >= kLineMax) return lose();
    text_.insert(text_.begin() + cursor_, std::move(c));
    ++cursor_;
    repaint();
  }

  void lose() {
    // Text the line did not take: a bell the first time.
    if (!lost_) out += "\a";
    lost_ = true;
  }

  // The keys of one control byte other than Backspace; false for a byte
  // that is no key.
  bool control(unsigned char b) {
    switch (b) {
      case 1: moveTo(0); break;
      case 5: moveTo(length()); break;
      case 2: moveTo(cursor_ - 1); break;
      case 6: moveTo(cursor_ + 1); break;
      case 16: recall(older()); break;
      case 14: recall(newer()); break;
      case 11: cut(cursor_, length(), true); break;
      case 21: cut(0, cursor_, true); break;
      case 23: {
        int at = cursor_;
        while (at > 0 && text_[static_cast<std::size_t>(at - 1)] == " ") --at;
        while (at > 0 && text_[static_cast<std::size_t>(at - 1)] != " ") --at;
        cut(at, cursor_, true);
        break;
      }
      case 25: {
        const std::size_t fits = std::min(killed_.size(), kLineMax - text_.size());
        if (fits > 0) {
          text_.insert(text_.begin() + cursor_, killed_.begin(),
                       killed_.begin() + static_cast<std::ptrdiff_t>(fits));
          cursor_ += static_cast<int>(fits);
          repaint();
        }
        if (fits < killed_.size()) lose();
        break;
      }
      case 12:
        endOfRead();
        out += "\x1b[H\x1b[2J\r$$ ";
        repaint();
        break;
      default: return false;
    }
    return true;
  }

  // Letters and digits; every letter beyond ASCII is one.
  static bool wordChar(const std::string& c) {
    const auto b = static_cast<unsigned char>(c[0]);
    return b >= 0x80 || std::isalnum(b) != 0;
  }
  int wordStart() const {
    int at = cursor_;
    while (at > 0 && !wordChar(text_[static_cast<std::size_t>(at - 1)])) --at;
    while (at > 0 && wordChar(text_[static_cast<std::size_t>(at - 1)])) --at;
    return at;
  }
  int wordEnd() const {
    int at = cursor_;
    while (at < length() && !wordChar(text_[static_cast<std::size_t>(at)])) ++at;
    while (at < length() && wordChar(text_[static_cast<std::size_t>(at)])) ++at;
    return at;
  }

  // The keys of the older editors that move: nothing at all when the
  // cursor is there already.
  void moveTo(int to) {
    to = std::clamp(to, 0, length());
    if (to == cursor_) return;
    cursor_ = to;
    repaint();
  }

  // Deleting a stretch: the window fills up from the left where it can.
  void cut(int from, int to, bool keep) {
    if (from >= to) return;
    if (keep) killed_ = range(from, to);
    text_.erase(text_.begin() + from, text_.begin() + to);
    cursor_ = from;
    offset_ = std::max(0, std::min(offset_, length() - window_));
    repaint();
  }

  // A complete sequence, with its final byte `f`.
  void act(unsigned char f) {
    const std::string& p = params_;
    if (p.empty() && f == 'A') return recall(older());
    if (p.empty() && f == 'B') return recall(newer());
    if (p == "3" && f == '~') return deleteAtCursor();
    if ((p == "1;3" || p == "1;5") && (f == 'C' || f == 'D'))
      return moveTo(f == 'C' ? wordEnd() : wordStart());
    if (p.empty() && (f == 'C' || f == 'D')) cursor_ += f == 'C' ? 1 : -1;
    else if ((p.empty() && f == 'H') || ((p == "1" || p == "7") && f == '~')) cursor_ = 0;
    else if ((p.empty() && f == 'F') || ((p == "4" || p == "8") && f == '~')) cursor_ = length();
    else return;
    repaint();
  }

  // The window follows the cursor at every key; what shows is painted at
  // the end of the read, in place of every repaint before it in that read.
  void repaint() {
    cursor_ = std::clamp(cursor_, 0, length());
    offset_ = std::clamp(offset_, cursor_ - window_, cursor_);
    held_ = true;
    heldAt_ = out.size();
    painted_ = true;
  }

  void deleteAtCursor() {
    if (cursor_ >= length()) return;
    text_.erase(text_.begin() + cursor_);
    // A scrolled window that no longer reaches past its right edge fills up
    // from the left, the cursor keeping its column.
    if (offset_ != 0 && length() - offset_ < window_) {
      --offset_;
      --cursor_;
    }
    repaint();
  }

  std::optional<Text> older() {
    if (pos_ == 0) return std::nullopt;
    return past_[static_cast<std::size_t>(--pos_)];
  }
  std::optional<Text> newer() {
    const int n = static_cast<int>(past_.size());
    if (pos_ == n || ++pos_ == n) return std::nullopt;
    return past_[static_cast<std::size_t>(pos_)];
  }
  void recall(const std::optional<Text>& entry) {
    if (!entry) return;
    text_ = *entry;
    cursor_ = offset_ = 0;
    repaint();
  }

  int columns_;
  int window_;
  Encoding enc_;
  std::string warning_;
  Text text_;
  Text killed_;          // what the last cut that keeps took
  std::string pending_;  // the first byte of a UTF-8 letter
  int cursor_ = 0;
  int offset_ = 0;
  bool painted_ = false;  // the prompt alone is on the row until a repaint
  bool held_ = false;     // a repaint waits for the end of the read, at heldAt_
  std::size_t heldAt_ = 0;
  State state_ = State::kPlain;
  std::string params_;  // of the control sequence being read
  bool lost_ = false;
  std::vector<Text> past_;
  int pos_ = 0;
};

// Bytes that never reach the editor as keys on the test terminal, or that
// end the line or the shell: the signal keys, flow control, carriage return
// (read as Enter), Enter and Ctrl-D. Tab, which completes from the files
// and programs around the shell, is left to the tests of completion.
constexpr bool typable(unsigned char b) {
  return b != 0x03 && b != 0x04 && b != '\n' && b != '\r' && b != 0x11 && b != 0x13 && b != 0x1a &&
         b != 0x1c && b != '\t';
}

class Keys {
 public:
  Keys(unsigned seed, int columns, Encoding enc) : columns_(columns), enc_(enc), rng_(seed) {}

  // The next burst of keys, typed in one write.
  std::string burst() {
    static const std::vector<std::string> sequences = {
        "\x1b[A",
        "\x1b[B",
        "\x1b[C",
        "\x1b[D",
        "\x1bOA",
        "\x1bOB",
        "\x1bOC",
        "\x1bOD",
        "\x1b[H",
        "\x1b[F",
        "\x1bOH",
        "\x1bOF",
        "\x1b[1~",
        "\x1b[7~",
        "\x1b[4~",
        "\x1b[8~",
        "\x1b[3~",
        "\x1b[2~",
        "\x1b[5~",
        "\x1b[6~",
        "\x1b[1;5C",
        "\x1b[1;5D",
        "\x1b[1;3C",
        "\x1b[1;3D",
        "\033b",
        "\033f",
        "\033d",
        "\x1b\x7f",
        "\x1b[Z",
        "\x1b[200~",
        "\x1b[201~",
        "\x1bOP",
        "\x1b[1;2H",
        "\x1b[?25h",
        "\x1b[15~",
        "\x1bx",
        "\x1b[33~",
        "\x1b[" + std::string(kSequenceMax, '1') + "C",
        "\x1b[" + std::string(kSequenceMax + 1, ';') + "A"};
    const auto& seq = sequences[pick(sequences.size())];
    std::string s;
    // Words of Cyrillic letters in UTF-8 only: a KOI8-R byte is any byte.
    switch (pick(enc_ == Encoding::kUtf8 ? 11 : 10)) {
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
      case 9:  // Russian words, and now and then one cut inside a letter
        for (int i = 0, n = between(1, 6); i < n; ++i) s += cyrillic();
        if (pick(3) == 0) s.pop_back();
        if (pick(2) == 0) s += ' ';
        break;
      default:  // a few characters, as typed
        for (int i = 0, n = between(1, 4); i < n; ++i) s += byte(0x20, 0x7e);
        break;
    }
    return s;
  }

  // A line to run now and then, so that Up and Down have lines to bring
  // back: `echo` and one word, longer than the window at times, but whose
  // output fits on a row and which fits in a line.
  std::string command() {
    std::string word = "w";
    for (int i = 0, n = between(0, std::min(columns_ - 2, kLineMax - 6)); i < n; ++i)
      word += "abcdefghijklmnopqrstuvwxyz0123456789"[pick(36)];
    return "echo " + word;
  }

  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::size_t pick(std::size_t n) {
    return static_cast<std::size_t>(between(0, static_cast<int>(n) - 1));
  }

 private:
  // Under UTF-8 no byte that begins a sequence of three or four: the model
  // knows no table of the wide characters.
  char byte(int lo, int hi) {
    for (;;) {
      const auto b = static_cast<unsigned char>(between(lo, hi));
      if (typable(b) && !(enc_ == Encoding::kUtf8 && b >= 0xE0 && b <= 0xF4))
        return static_cast<char>(b);
    }
  }
  static std::string repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  }

  // A Cyrillic letter in the encoding: а..я, А..Я, ё, Ё.
  std::string cyrillic() {
    const int k = between(0, 65);
    if (enc_ == Encoding::kKoi8r)
      return std::string(1, static_cast<char>(k < 64 ? 0xC0 + k : k == 64 ? 0xA3 : 0xB3));
    const unsigned cp = k < 64 ? 0x410U + static_cast<unsigned>(k) : k == 64 ? 0x451U : 0x401U;
    return {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
  }

  int columns_;
  Encoding enc_;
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

// What the screen is given: the bells and the warning are no part of its
// columns.
std::string onScreen(std::string got, const std::string& warning) {
  for (std::size_t at; (at = got.find(warning)) != std::string::npos;)
    got.erase(at, warning.size());
  got.erase(std::remove(got.begin(), got.end(), '\a'), got.end());
  return got;
}

bool sameAttrs(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// Random keys for `bytes` bytes on a terminal of `columns` columns.
void typeAgainstTheModel(unsigned short columns, std::size_t bytes,
                         Encoding enc = Encoding::kKoi8r) {
  constexpr unsigned kSeed = 20240607;
  const bool utf8 = enc == Encoding::kUtf8;
  SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", " << columns << " columns"
                                  << (utf8 ? ", UTF-8" : ", KOI8-R"));
  Keys keys(kSeed, columns, enc);
  Model model(columns, enc);
  Screen screen(columns, Screen::Edge::kKeep,
                utf8 ? Screen::Letters::kUtf8 : Screen::Letters::kKoi8r);
  mavok::test::ShellSetup setup;
  if (utf8) setup.env["LANG"] = "C.UTF-8";
  PtyShell sh(mavok::test::sized(columns, setup));
  screen.feed(sh.waitPrompt());

  const termios work = attrs(sh);
  ASSERT_FALSE(work.c_lflag & (ICANON | ECHO));
  ASSERT_TRUE(work.c_lflag & ISIG);
  ASSERT_TRUE(work.c_lflag & TOSTOP);

  std::size_t typed = 0;
  int lines = 0;
  int warnings = 0;
  // Types `bytes` into the model and the shell, then checks what came back.
  // A burst is typed once the shell has read the last, so it comes in one
  // read.
  auto type = [&](const std::string& bytes, const std::string& trace) {
    SCOPED_TRACE(trace);
    model.endOfRead();
    sh.type(bytes);
    typed += bytes.size();
    const std::string want = std::exchange(model.out, {});
    if (!want.empty()) {
      const std::string got = sh.readUntil(want);
      ASSERT_TRUE(got == want) << difference(got, want);
      screen.feed(onScreen(got, model.warning()));
    }
    ASSERT_EQ(screen.line(), model.row());
    ASSERT_EQ(screen.col(), model.column());
    ASSERT_EQ(screen.overflows(), 0);
    ASSERT_EQ(visible(screen.unknown()), "");
  };

  int bursts = 0;
  while (typed < bytes) {
    const std::string burst = keys.burst();
    ++bursts;
    for (unsigned char b : burst) model.key(b);
    type(burst, "typed " + brief(burst));
    if (testing::Test::HasFatalFailure()) return;

    // Enter on a line that lost text now and then: the warning, and the
    // line is edited on.
    if (model.lost() && keys.pick(6) == 0) {
      model.warn();
      ++warnings;
      type("\n", "Enter after text was lost");
      if (testing::Test::HasFatalFailure()) return;
      continue;
    }
    if (keys.pick(12) != 0) continue;

    // The end of a line: emptied, then Enter alone or with a line to run;
    // once more after the warning when text was lost.
    const std::string emptying = model.emptying();
    for (unsigned char b : emptying) model.key(b);
    ASSERT_TRUE(model.empty());
    std::string line = keys.pick(2) ? keys.command() : "";
    for (unsigned char b : line) model.key(b);
    std::string enter = "\n";
    if (model.lost()) {
      model.warn();
      ++warnings;
      enter += "\n";
    }
    model.enter(line.empty() ? "" : line.substr(5) + "\n");
    type(emptying + line + enter, "ended the line with " + brief(emptying + line));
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
  // The walk reached the ends of many lines and warnings.
  // A line ends after one burst in twelve when no warning came first: a
  // walk of a few hundred bursts ends no fewer than one in thirty.
  EXPECT_GT(lines, bursts / 30) << bursts << " bursts";
  EXPECT_GT(warnings, static_cast<int>(bytes / 2000));
  std::printf(
      "%d columns: typed %zu key bytes over %d lines, %d warnings; the shell wrote %zu bytes\n",
      columns, typed, lines, warnings, sh.output().size());
}

TEST(KeysAgainstAModel, EveryReadPaintsWhatTheModelPaints) {
  typeAgainstTheModel(80, 100000);
  if (testing::Test::HasFatalFailure()) return;
  // A narrow window scrolls far more often; a wide one never does.
  typeAgainstTheModel(40, 30000);
  if (testing::Test::HasFatalFailure()) return;
  typeAgainstTheModel(200, 30000);
}

// The same walk through letters of two bytes, at the widths of a narrow
// window, a half screen and a whole one.
TEST(KeysAgainstAModel, LettersOfUtf8AreOneColumnEach) {
  for (unsigned short columns : {12, 40, 80}) {
    typeAgainstTheModel(columns, 30000, Encoding::kUtf8);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
