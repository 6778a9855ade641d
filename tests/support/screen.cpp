/*
 * Replays a shell's output on a grid of character cells, so that tests can check what a user would
 * see. feed splits the bytes into line controls, escape sequences and letters; letters go through
 * put at the cursor, sequences through control, and what neither takes is collected in unknown_. A
 * pending wrap lives on between calls of feed, but a letter or sequence cut in two does not: each
 * must arrive whole in one call.
 */
#include "support/screen.hpp"

#include <utility>

namespace mavok::test {

Screen::Screen(int cols, Edge edge, Letters letters) : cols_(cols), edge_(edge), letters_(letters) {
  newRow();
}

void Screen::newRow() {
  // A cell is a string because a letter may take several bytes; inverse_ must grow along with
  // rows_, as both share their indexes.
  rows_.emplace_back(static_cast<std::size_t>(cols_), " ");
  inverse_.emplace_back(cols_, ' ');
}

std::string Screen::row(int r) const {
  std::string s;
  for (const std::string& cell : rows_.at(static_cast<std::size_t>(r))) s += cell;
  return s;
}

// Needs a non-empty `b`, as the first byte is read unchecked.
std::size_t Screen::letter(std::string_view b) const {
  const auto lead = static_cast<unsigned char>(b[0]);
  if (letters_ == Letters::kKoi8r) return lead >= 0xC0 || lead == 0xA3 || lead == 0xB3 ? 1 : 0;
  if (letters_ != Letters::kUtf8) return 0;
  const std::size_t n = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  if (n == 0 || b.size() < n) return 0;
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. D0
  // 96 gives 0x10, then 0x10 << 6 | 0x16 = U+0416.
  char32_t cp = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong, surrogates and what the tests type of two columns or none.
  const bool shortest = cp >= (n == 2 ? 0x80U : n == 3 ? 0x800U : 0x10000U);
  const bool narrow = cp >= 0xA0 && !(cp >= 0xD800 && cp <= 0xDFFF) &&
                      !(cp >= 0x0300 && cp <= 0x036F) && !(cp >= 0x1100 && cp <= 0x115F) &&
                      !(cp >= 0x2E80 && cp <= 0xA4CF) && !(cp >= 0xAC00 && cp <= 0xD7A3) &&
                      !(cp >= 0xFF00 && cp <= 0xFF60) && cp <= 0x10FFFF;
  // On 0, feed reports the lead byte as unknown and tries again at the next byte, so a refused
  // letter shows up there byte by byte.
  return shortest && narrow ? n : 0;
}

bool Screen::inverse(int r, int c) const {
  return inverse_.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(c)) == 'i';
}

void Screen::put(std::string_view c) {
  // Leaves the cursor alone; feed moves it, and keeps row_ and col_ within the grid.
  rows_[row_][static_cast<std::size_t>(col_)] = c;
  inverse_[row_][static_cast<std::size_t>(col_)] = inverseOn_ ? 'i' : ' ';
}

void Screen::control(std::string_view params, char final) {
  // Only the exact forms count: "\x1b[1C" is unknown, though terminals treat it like "\x1b[C".
  if (final == 'C' && params.empty()) {
    if (col_ < cols_ - 1) ++col_;
  } else if (final == 'K' && params.empty()) {
    for (int c = col_; c < cols_; ++c) {
      rows_[row_][static_cast<std::size_t>(c)] = " ";
      inverse_[row_][static_cast<std::size_t>(c)] = ' ';
    }
  } else if (final == 'H' && params.empty()) {
    row_ = 0;
    col_ = 0;
  } else if (final == 'J' && params == "2") {
    // Blanks the rows but keeps their number and the cursor's place.
    for (auto& r : rows_) r.assign(static_cast<std::size_t>(cols_), " ");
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
    // Cleared by whatever byte comes next, so only a letter directly after the last column's
    // counts as an overflow: 85 letters on 80 columns make 5.
    const bool wrapPending = std::exchange(wrapPending_, false);
    if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      // After "\x1b[H" the rows below still exist and are used again; a new one is added only past
      // the last.
      if (++row_ == rows_.size()) newRow();
      col_ = 0;
    } else if (c == 0x1b && b.substr(i + 1, 1) == "[") {
      // Parameters and intermediates, then the final byte.
      std::size_t end = i + 2;
      while (end < b.size() && (b[end] < 0x40 || b[end] > 0x7e)) ++end;
      if (end == b.size()) {
        unknown_ += b.substr(i);
        return;
      }
      // For "\x1b[27m" at i = 0, end is 4: the parameters are "27", the final byte 'm', and the
      // loop goes on after it.
      control(b.substr(i + 2, end - i - 2), b[end]);
      i = end;
    } else if (const std::size_t n = c >= 0x20 && c < 0x7f ? 1 : letter(b.substr(i)); n > 0) {
      if (wrapPending) {
        ++overflows_;
        if (edge_ == Edge::kWrap) {
          if (++row_ == rows_.size()) newRow();
          col_ = 0;
        }
      }
      put(b.substr(i, n));
      i += n - 1;
      // The last column keeps the cursor, as terminals do until the next byte.
      if (col_ < cols_ - 1) ++col_;
      else wrapPending_ = true;
    } else {
      unknown_.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace mavok::test
