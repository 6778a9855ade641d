// Room to report a failed allocation in.
//
// A failed allocation throws std::bad_alloc, and the C++ runtime makes the
// exception object on the heap or, when the heap has nothing left, in an
// emergency pool that it takes from the heap before main. Under a low data
// limit (150 to 200 kB) that pool cannot be had, and the first failed
// allocation then ends the process ("terminate called without an active
// exception") before any handler sees it. So the shell keeps a small reserve
// of its own: when an allocation fails, the new-handler gives the reserve
// back to the heap and throws, and the exception is made in what it gave
// back. Where even that room cannot be had, the handler says so and ends the
// shell with status 1, the terminal given back by the editor's exit hook.
#pragma once

namespace mavok::memory {

// Installs the handler and takes the reserve; false when not even the
// reserve can be had, and nothing that allocates could run.
bool prepare();
// Takes the reserve again when a failure has given it back. Cheap when it is
// there. False when it cannot be had now.
bool rearm();

}  // namespace mavok::memory
