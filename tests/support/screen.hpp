// A tiny terminal screen: enough of one to check the editor's column layout.
//
// Understands carriage return, newline (as a new line at column 0), the
// cursor step "\e[C", the erases "\e[K" and "\e[2J", "\e[H" (the first row,
// column 0: the model has no fixed height, so its first row is the top of
// the screen), inverse video on and off ("\e[7m", "\e[27m") and printable
// bytes, on lines of `cols` columns. Told an encoding, it takes the letters
// beyond ASCII too, one column each: a UTF-8 sequence of a code point from
// U+00A0 that no table here calls wide or combining (the shell's own table
// is not used), or a KOI8-R Cyrillic byte. A byte it cannot place, part of
// a character among them, is unknown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mavok::test {

class Screen {
 public:
  // What a printable byte does after one was drawn in the last column:
  // kKeep draws it there again, so that the editor's rows can be checked
  // column by column and every such byte counted as a fault (overflows);
  // kWrap wraps it onto the next row, as terminals do.
  enum class Edge { kKeep, kWrap };

  enum class Letters { kNone, kUtf8, kKoi8r };

  explicit Screen(int cols = 80, Edge edge = Edge::kKeep, Letters letters = Letters::kNone);
  void feed(std::string_view bytes);
  // The row the cursor is on, trailing blanks kept (exactly `cols` columns,
  // each the bytes of its character).
  std::string line() const { return row(static_cast<int>(row_)); }
  std::string row(int r) const;
  int rows() const { return static_cast<int>(rows_.size()); }
  int row() const { return static_cast<int>(row_); }
  int col() const { return col_; }
  // Whether the character at row `r`, column `c` was drawn in inverse video.
  bool inverse(int r, int c) const;
  // Bytes that the model does not understand; a test that sees any has a fault.
  const std::string& unknown() const { return unknown_; }
  // Printable bytes that came after one was drawn in the last column with
  // the cursor not moved since.
  int overflows() const { return overflows_; }

 private:
  void newRow();
  void put(std::string_view c);
  // The bytes of the letter that starts `b`, or 0.
  std::size_t letter(std::string_view b) const;
  // A control sequence: its parameters and final byte.
  void control(std::string_view params, char final);

  int cols_;
  Edge edge_;
  Letters letters_;
  std::vector<std::vector<std::string>> rows_;  // a character per column
  std::vector<std::string> inverse_;            // 'i' where a character is inverse
  std::size_t row_ = 0;
  int col_ = 0;
  bool inverseOn_ = false;
  std::string unknown_;
  bool wrapPending_ = false;
  int overflows_ = 0;
};

// What the editor writes before the prompt after a program ran in the
// foreground, on a terminal of `cols` columns.
inline std::string markAfterProgram(int cols = 80) {
  return "\x1b[7m%\x1b[27m" + std::string(static_cast<std::size_t>(cols - 1), ' ') + "\r\x1b[K";
}

}  // namespace mavok::test
