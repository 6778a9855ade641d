// Starting a pipeline, or a program with redirections: every command in a
// child of its own, the children one job in one process group.
#pragma once

#include <sys/types.h>

#include <span>
#include <vector>

#include "common/launched.hpp"
#include "common/stage.hpp"

namespace mavok {

// Starts `stages` joined by pipes, each with its redirections, in one process
// group led by the first; in the foreground the group gets the terminal and
// the shell waits until every process has ended or stopped, and `status` is
// the last one's. `members` receives the processes still there afterwards,
// in order (every one in the background), and the result points into it.
// A pipe or a child that cannot be made is reported; the children started
// before it run on, and `status` becomes 1.
Launched runPipeline(std::span<const Stage> stages, char* const* envp, bool background,
                     std::vector<pid_t>& members);

}  // namespace mavok
