#include "session/memory.hpp"

#include <cstdlib>
#include <new>
#include <utility>

#include "common/io.hpp"
#include "common/messages.hpp"

namespace mavok::memory {

namespace {

// Far more than an exception object takes, and above the sizes malloc keeps
// apart per size, so that once freed it serves any smaller request.
constexpr std::size_t kReserve = 2048;

void* reserve = nullptr;

[[noreturn]] void outOfMemory() {
  std::free(std::exchange(reserve, nullptr));
  // Throw only where the heap has room for the exception.
  if (void* room = std::malloc(kReserve)) {
    std::free(room);
    throw std::bad_alloc();
  }
  msg::say(io::err, msg::kNoMemory);
  std::exit(1);
}

}  // namespace

bool rearm() {
  if (!reserve) reserve = std::malloc(kReserve);
  return reserve != nullptr;
}

bool prepare() {
  std::set_new_handler(outOfMemory);
  return rearm();
}

}  // namespace mavok::memory
