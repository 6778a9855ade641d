// The streams the shell's commands and diagnostics go to.
//
// They are the standard streams; unit tests point them elsewhere (one stream
// for both, where the order of output and diagnostics is what they check).
#pragma once

#include <cstdio>

namespace mavok::io {

inline std::FILE* out = stdout;
inline std::FILE* err = stderr;

}  // namespace mavok::io
