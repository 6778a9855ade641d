// Start-up and the command loop.
#pragma once

#include <string>

struct passwd;

namespace mavok {

struct Identity {
  std::string user;
  std::string home;
};

// The user name and home directory a session exports, from the user database
// entry (or none): each field that is missing or empty falls back by itself
// to "root" and "/root".
Identity identity(const struct passwd* pw);

// Puts "/dev/null" in place of a closed standard stream and makes standard
// output fully buffered. Before anything else.
void standardStreams();
// Exports USER and HOME, creates the start-up variables, sets up signals.
void startup();
// One line after another, for ever.
[[noreturn]] void commandloop();

}  // namespace mavok
