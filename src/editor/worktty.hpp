// The terminal attributes of the editor, apart from editor.hpp: <termios.h>
// defines ECHO, which the scanner names a token.
#pragma once

#include <termios.h>

namespace mavok {

// The attributes a line is edited under: keys one by one and unechoed,
// signal keys still live, background writers stopped. Nothing else of
// `saved` changes.
termios makeworktty(const termios& saved);

}  // namespace mavok
