// The last five finished lines, walked by the Up and Down keys.
#pragma once

namespace mavok {

// Records a copy of a finished line; the browsing position goes past it.
void addhist(const char* line);
// The entry just older than the browsing position, or nullptr.
const char* prevhist();
// The entry just newer than the browsing position, or nullptr.
const char* nexthist();

}  // namespace mavok
