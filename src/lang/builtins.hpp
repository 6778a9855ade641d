// The built-in commands that the parser runs from inside its rules.
#pragma once

namespace mavok {

void doexit();
void dopwd();
// Changes to `target`; on success exports the new directory as CWD.
void docd(const char* target);
void setcwd();
// Prints `count` arguments from slot `first` on.
void doecho(int first, int count);

}  // namespace mavok
