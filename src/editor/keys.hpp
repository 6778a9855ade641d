// The key bytes as the reads bring them from standard input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace mavok {

class Terminal;

// Bytes that came in the same read as a line's Enter are the next line's
// first keys, so they outlive the line.
class KeyInput {
 public:
  bool empty() const { return pos_ == end_; }
  // The next byte; only when not empty().
  unsigned char next() { return buf_[pos_++]; }
  // Whether the last read brought one byte alone: a key typed by itself,
  // not a paste nor keys queued behind one.
  bool alone() const { return end_ == 1; }
  // Forgets the bytes read and not yet taken.
  void discard() { pos_ = end_; }

  enum class Read {
    kKeys,       // key bytes came
    kSignalled,  // continued after a stop, or a new window size (Terminal::take*)
    kEnd,        // the end of input, or a read error: no key can come any more
  };
  // Waits for the next key bytes through `term`, which lets in the signals
  // held while lines are edited. Whatever is to be seen must be on the
  // screen before: this only reads.
  Read fill(Terminal& term);

 private:
  static constexpr std::size_t kMax = BUFSIZ;
  static std::size_t chunksize();

  // As large as one read asks for, made at the first: a terminal's is small.
  // Short of memory for it, the keys come a few at a time into `small_`.
  std::unique_ptr<unsigned char[]> made_;
  unsigned char* buf_ = nullptr;
  unsigned char small_[64]{};
  std::size_t chunk_ = 0;  // what one read asks for, once known
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // A wait promised a key and the read after it brought none: the next
  // such read is the end, so the editor never spins.
  bool waited_ = false;
};

}  // namespace mavok
