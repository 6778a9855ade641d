/*
 * Swaps io::out and io::err for memory streams, and puts the old ones back before closing those.
 */
#include "support/capture.hpp"

#include <cstdlib>

#include "common/io.hpp"

namespace mavok::test {

Capture::Capture(bool merged) : savedOut_(io::out), savedErr_(io::err) {
  out_ = ::open_memstream(&outBuf_, &outLen_);
  err_ = merged ? out_ : ::open_memstream(&errBuf_, &errLen_);
  io::out = out_;
  io::err = err_;
}

Capture::~Capture() {
  io::out = savedOut_;
  io::err = savedErr_;
  if (err_ != out_) std::fclose(err_);
  std::fclose(out_);
  std::free(outBuf_);
  std::free(errBuf_);
}

std::string Capture::out() {
  // open_memstream brings the buffer pointer and length up to date only at a flush or close.
  std::fflush(out_);
  return {outBuf_, outLen_};
}

std::string Capture::err() {
  std::fflush(err_);
  return err_ == out_ ? std::string{} : std::string{errBuf_, errLen_};
}

}  // namespace mavok::test
