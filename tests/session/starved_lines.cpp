// A fixture for the memory tests: the command loop over lines that each
// take every free scrap of the heap, run short of memory, and give back what
// they took, as a line abandoned for lack of memory does. Only the reserve
// that the loop takes again before each line is then left for the next
// shortage's exception. Exits with what the loop gave when every line met
// its shortage and the process got through, with 1 when the shell gave up
// for lack of memory, and with 3 to 5 when the test could not be set up.
#include <sys/resource.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "session/lines.hpp"
#include "session/memory.hpp"
#include "session/session.hpp"

namespace {

constexpr int kLines = 4;
// Room for the heap to grow by, after which it cannot.
constexpr long kMarginKb = 256;

// The data segment's size now, in kB; 0 when /proc does not tell.
long dataKb() {
  long kb = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmData: %ld", &kb) == 1) break;
    std::fclose(f);
  }
  return kb;
}

// What a line took, given back when it is over as the line's own memory is.
// Static, so that keeping it takes nothing from the heap.
constexpr std::size_t kMaxTaken = std::size_t{1} << 16;
std::array<void*, kMaxTaken> taken{};
std::size_t takenCount = 0;
bool overflowed = false;

bool take(std::size_t size) {
  if (takenCount == kMaxTaken) {
    overflowed = true;
    return false;
  }
  void* p = std::malloc(size);
  if (p) taken[takenCount++] = p;
  return p != nullptr;
}

// Takes every free chunk of every size the allocator keeps apart, the
// largest first.
void takeAll() {
  for (std::size_t size = std::size_t{1} << 16; size >= 16; size /= 2)
    while (take(size)) {
    }
  for (std::size_t size = 4096; size >= 16; size -= 16)
    while (take(size)) {
    }
}

void giveAllBack() {
  while (takenCount > 0) std::free(taken[--takenCount]);
}

class StarvedLines {
 public:
  mavok::SourceLine next() {
    if (given_ == kLines) return {};
    ++given_;
    takeAll();
    try {
      kept_ = std::make_unique<char[]>(std::size_t{1} << 20);
    } catch (const std::bad_alloc&) {
      ++caught_;
    }
    giveAllBack();
    return {.kind = mavok::SourceLine::kText, .text = ""};
  }
  int caught_ = 0;

 private:
  int given_ = 0;
  std::unique_ptr<char[]> kept_;  // kept, so that the allocation is made
};

}  // namespace

int main() {
  if (!mavok::memory::prepare()) return 3;
  const long kb = dataKb();
  if (kb == 0) return 4;
  const rlim_t limit = static_cast<rlim_t>(kb + kMarginKb) * 1024;
  const struct rlimit rl { limit, limit };
  if (::setrlimit(RLIMIT_DATA, &rl) != 0) return 4;
  StarvedLines lines;
  const int status = mavok::commandloop(lines, "starved");
  return lines.caught_ == kLines && !overflowed ? status : 5;
}
