#include "lang/args.hpp"

#include <cstring>

#include "common/io.hpp"
#include "common/messages.hpp"

namespace mavok {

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

}  // namespace mavok
