/*
 * Replays terminal bytes onto a grid of characters with a parallel grid of inverse flags. feed
 * moves the cursor and passes printable bytes to put and complete escape sequences to control;
 * whatever neither handles collects in unknown_. The cursor, the inverse state and the pending
 * wrap carry over from one feed to the next, but an unfinished sequence does not.
 */
#include "support/screen.hpp"

#include <utility>

namespace mavok::test {

Screen::Screen(int cols, Edge edge) : cols_(cols), edge_(edge) { newRow(); }

// Both grids grow together, so a position valid in one is valid in the other.
void Screen::newRow() {
  rows_.emplace_back(cols_, ' ');
  inverse_.emplace_back(cols_, ' ');
}

bool Screen::inverse(int r, int c) const {
  return inverse_.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(c)) == 'i';
}

void Screen::put(char c) {
  rows_[row_][static_cast<std::size_t>(col_)] = c;
  inverse_[row_][static_cast<std::size_t>(col_)] = inverseOn_ ? 'i' : ' ';
}

void Screen::control(std::string_view params, char final) {
  if (final == 'C' && params.empty()) {
    if (col_ < cols_ - 1) ++col_;
  } else if (final == 'K' && params.empty()) {
    for (int c = col_; c < cols_; ++c) {
      rows_[row_][static_cast<std::size_t>(c)] = ' ';
      inverse_[row_][static_cast<std::size_t>(c)] = ' ';
    }
  } else if (final == 'H' && params.empty()) {
    row_ = 0;
    col_ = 0;
  } else if (final == 'J' && params == "2") {
    // The rows are blanked but not removed, and the cursor stays where it is.
    for (auto& r : rows_) r.assign(static_cast<std::size_t>(cols_), ' ');
    for (auto& r : inverse_) r.assign(static_cast<std::size_t>(cols_), ' ');
  } else if (final == 'm' && (params == "7" || params == "27")) {
    inverseOn_ = params == "7";
  } else {
    unknown_ += "\x1b[";
    unknown_ += params;
    unknown_ += final;
  }
}

void Screen::feed(std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    // Each byte uses up the pending state, so only a printable byte directly after one in the last
    // column overflows. On 80 columns, 80 letters count 0 and the next one counts 1.
    const bool wrapPending = std::exchange(wrapPending_, false);
    if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      // After a move home the next row may already exist; a row is added only past the last.
      if (++row_ == rows_.size()) newRow();
      col_ = 0;
    } else if (c == 0x1b && b.substr(i + 1, 1) == "[") {
      // Parameters and intermediates, then the final byte.
      std::size_t end = i + 2;
      while (end < b.size() && (b[end] < 0x40 || b[end] > 0x7e)) ++end;
      // A sequence cut off by the end of the input is reported as unknown, so callers must pass
      // sequences whole.
      if (end == b.size()) {
        unknown_ += b.substr(i);
        return;
      }
      control(b.substr(i + 2, end - i - 2), b[end]);
      // Leaves i on the final byte; the loop's own step moves past it.
      i = end;
    } else if (c >= 0x20 && c < 0x7f) {
      if (wrapPending) {
        ++overflows_;
        if (edge_ == Edge::kWrap) {
          if (++row_ == rows_.size()) newRow();
          col_ = 0;
        }
      }
      put(static_cast<char>(c));
      // The last column keeps the cursor, as terminals do until the next byte.
      if (col_ < cols_ - 1) ++col_;
      else wrapPending_ = true;
    } else {
      unknown_.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace mavok::test
