#include "editor/history.hpp"

#include <new>

namespace mavok {

namespace {

const char* entry(const std::optional<std::string>& slot) { return slot ? slot->c_str() : nullptr; }

}  // namespace

void History::addhist(std::string_view line) {
  // The editor copies an entry back into its own line, of as many bytes as
  // its longest line takes.
  if (line.size() > static_cast<std::size_t>(kMaxLineBytes)) line = line.substr(0, kMaxLineBytes);
  int slot = nhist;
  if (nhist == kHistorySize) {
    for (int i = 1; i < kHistorySize; ++i) hist[i - 1] = std::move(hist[i]);
    slot = kHistorySize - 1;
  } else {
    ++nhist;
  }
  try {
    hist[slot] = std::string(line);
  } catch (const std::bad_alloc&) {
    // Out of memory: the slot stays in use and recalls as nothing.
    hist[slot].reset();
  }
  histpos = nhist;
}

const char* History::prevhist() {
  if (nhist == 0 || histpos == 0) return nullptr;
  return entry(hist[--histpos]);
}

const char* History::nexthist() {
  if (nhist == 0 || histpos == nhist) return nullptr;
  if (++histpos == nhist) return nullptr;
  return entry(hist[histpos]);
}

}  // namespace mavok
