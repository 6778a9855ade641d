// The controlling terminal, for the attribute and process-group calls of the
// editor and of a launch.
//
// It is opened as "/dev/tty" the first time it is needed and kept for the
// rest of the session, close-on-exec, so no program inherits it. While it
// cannot be opened (no controlling terminal) every call tries again and gives
// -1, and the callers then make no terminal call at all.
#pragma once

#include <fcntl.h>

namespace mavok {

// Whether the shell does job control: true while its lines come from the
// editor. A shell that reads a string, a file or a pipe clears it before its
// first line and is then one more program of its caller's job: it never
// opens the terminal (terminal() gives -1, so no attribute or group call is
// made), and its programs stay in its own process group.
inline constinit bool jobControl = true;

inline int terminal() {
  static int fd = -1;
  if (!jobControl) return -1;
  if (fd < 0) fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  return fd;
}

}  // namespace mavok
