#include "lang/args.hpp"

#include <cstdlib>
#include <cstring>

#include "common/io.hpp"
#include "common/messages.hpp"

namespace mavok {

std::array<char*, kArgSlots> args{};
int argn = 0;
int fone = 0;

bool addarg(const char* text) {
  // A line of 127 characters yields at most 64 arguments; the bound only
  // matters for input that does not come from the editor.
  if (argn >= kArgSlots - 1) return true;
  char* copy = ::strdup(text);
  if (!copy) {
    msg::say(io::err, msg::kNoMemory);
    return false;
  }
  args[static_cast<std::size_t>(argn++)] = copy;
  return true;
}

void clearargs() {
  for (int i = 0; i < argn; ++i) {
    std::free(args[static_cast<std::size_t>(i)]);
    args[static_cast<std::size_t>(i)] = nullptr;
  }
  argn = 0;
  fone = 0;
}

}  // namespace mavok
