// Points the shell's output streams at memory, for unit tests.
#pragma once

#include <cstdio>
#include <string>

namespace mavok::test {

// While it lives, io::out and io::err write into memory: both into one
// stream (merged, so their order shows), or each into its own.
class Capture {
 public:
  explicit Capture(bool merged = true);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string out();  // everything, when merged
  std::string err();

 private:
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  char* outBuf_ = nullptr;
  char* errBuf_ = nullptr;
  std::size_t outLen_ = 0;
  std::size_t errLen_ = 0;
  std::FILE* savedOut_;
  std::FILE* savedErr_;
};

}  // namespace mavok::test
