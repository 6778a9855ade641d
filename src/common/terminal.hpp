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

inline int terminal() {
  static int fd = -1;
  if (fd < 0) fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  return fd;
}

}  // namespace mavok
