#include "lang/runline.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "lang/line.hpp"
#include "lang/parser.hpp"
#include "lang/scanner.hpp"

namespace mavok {

int runline(std::FILE* in) {
  lineState.reset();
  yyin = in;
  return yyparse();
}

LinePipe::LinePipe() {
  int fd[2];
  if (::pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0 || !(in_ = ::fdopen(fd[0], "r"))) {
    msg::say(io::err, msg::kSystemError, std::strerror(errno));
    std::exit(10);
  }
  write_.reset(fd[1]);
}

LinePipe::~LinePipe() {
  if (yyin == in_) yyin = nullptr;
  std::fclose(in_);
}

int LinePipe::run(std::string_view line) {
  if (!line.empty()) {
    [[maybe_unused]] const ssize_t n = ::write(write_.get(), line.data(), line.size());
  }
  try {
    return runline(in_);
  } catch (const std::bad_alloc&) {
    // The line is abandoned, and what the scan had not read of it yet goes
    // with it: the next line must begin on an empty pipe.
    msg::say(io::err, msg::kNoMemory);
    char rest[512];
    while (::read(::fileno(in_), rest, sizeof rest) > 0) {
    }
    return 1;
  }
}

}  // namespace mavok
