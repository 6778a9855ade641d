// Start-up, the command loop and the child reaper.
#pragma once

namespace mavok {

// Exports USER and HOME, creates the start-up variables, sets up signals.
void startup();
// One line after another, for ever.
[[noreturn]] void commandloop();
// The SIGCHLD handler: collects every ended child that is waiting.
void sigCHILD(int);

}  // namespace mavok
