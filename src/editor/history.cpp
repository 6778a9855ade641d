#include "editor/history.hpp"

namespace mavok {

void addhist(const char*) {}
const char* prevhist() { return nullptr; }
const char* nexthist() { return nullptr; }

}  // namespace mavok
