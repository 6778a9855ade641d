// Placeholder until program launch lands.
#include "exec/exec.hpp"

namespace mavok {

int cmdExec(const char*, char* const*, char* const*, bool) { return -1; }
void waitcmd(pid_t) {}

}  // namespace mavok
