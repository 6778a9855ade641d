#include "support/screen.hpp"

#include <utility>

namespace mavok::test {

void Screen::feed(std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    const bool wrapPending = std::exchange(wrapPending_, false);
    if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      rows_.emplace_back(cols_, ' ');
      row_ = rows_.size() - 1;
      col_ = 0;
    } else if (c == 0x1b && b.substr(i, 3) == "\x1b[C") {
      if (col_ < cols_ - 1) ++col_;
      i += 2;
    } else if (c == 0x1b && b.substr(i, 3) == "\x1b[K") {
      if (col_ < cols_)
        rows_[row_].replace(static_cast<std::size_t>(col_), static_cast<std::size_t>(cols_ - col_),
                            static_cast<std::size_t>(cols_ - col_), ' ');
      i += 2;
    } else if (c >= 0x20 && c < 0x7f) {
      // The last column keeps the cursor, as terminals do until the next byte.
      if (wrapPending) ++overflows_;
      if (col_ < cols_) rows_[row_][static_cast<std::size_t>(col_)] = static_cast<char>(c);
      if (col_ < cols_ - 1) ++col_;
      else wrapPending_ = true;
    } else {
      unknown_.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace mavok::test
