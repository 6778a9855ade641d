// The built-in commands that the parser runs from inside its rules.
#pragma once

namespace mavok {

void doexit();
void dopwd();
// Changes to `target`, or for "-" to OLDPWD, which it then prints; on
// success exports the new directory as CWD and PWD, and the one before as
// OLDPWD.
void docd(const char* target);
void setcwd();
// At start-up: PWD kept when it names the working directory, else the
// working directory's path.
void startpwd();
// Prints `count` arguments from slot `first` on.
void doecho(int first, int count);

}  // namespace mavok
