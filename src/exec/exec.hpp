// Starting external programs: search along PATH, the "#!" fallback, the
// foreground and background launch, and the exit status.
#pragma once

#include <sys/types.h>

namespace mavok {

// Starts the program named by `name` (argv[0]) with `argv` and `envp`, in a
// process group of its own. In the foreground the program gets the terminal
// and the shell waits and stores the outcome in `status`. Returns the child's
// process id, or a negative value when no child could be created.
int cmdExec(const char* name, char* const* argv, char* const* envp, bool background);

// Waits for the foreground child until it ends or stops; stores `status`.
void waitcmd(pid_t pid);

}  // namespace mavok
