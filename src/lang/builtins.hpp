// The built-in commands that the parser runs from inside its rules.
#pragma once

namespace mavok {

void doexit();
void dopwd();
// Changes to `target`; on success exports the new directory as CWD.
void docd(const char* target);
void setcwd();
void doecho();

}  // namespace mavok
