// A tiny terminal screen: enough of one to check the editor's column layout.
//
// Understands carriage return, newline (as a new line at column 0), "\e[C",
// "\e[K" and printable bytes, on lines of 80 columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mavok::test {

class Screen {
 public:
  explicit Screen(int cols = 80) : cols_(cols) { rows_.emplace_back(cols_, ' '); }
  void feed(std::string_view bytes);
  // The row the cursor is on, trailing blanks kept (exactly `cols` columns).
  const std::string& line() const { return rows_[row_]; }
  const std::string& row(int r) const { return rows_.at(static_cast<std::size_t>(r)); }
  int rows() const { return static_cast<int>(rows_.size()); }
  int col() const { return col_; }
  // Bytes that the model does not understand; a test that sees any has a fault.
  const std::string& unknown() const { return unknown_; }
  // Printable bytes that came after one was drawn in the last column with
  // the cursor not moved since: a terminal would wrap them onto the next
  // line, so they are drawn past the last column.
  int overflows() const { return overflows_; }

 private:
  int cols_;
  std::vector<std::string> rows_;
  std::size_t row_ = 0;
  int col_ = 0;
  std::string unknown_;
  bool wrapPending_ = false;
  int overflows_ = 0;
};

}  // namespace mavok::test
