// The home directory a word that begins with "~" starts with, for the
// scanner that expands it and for Tab, which reads the directory it names.
#pragma once

#include <pwd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace mavok {

// HOME for "~" alone or before "/" (as `cd` reads it), a user's home from
// the user database for "~name"; none when that user is unknown, or the
// name holds a backslash (an escape). `prefix` is what the home replaces.
struct Home {
  std::string_view prefix;
  std::string dir;
  bool found = false;
};

inline Home homeOf(std::string_view word) {
  Home h;
  if (!word.starts_with('~')) return h;
  h.prefix = word.substr(0, word.find('/'));
  const std::string name(h.prefix.substr(1));
  if (name.find('\\') != std::string::npos) return h;
  const char* dir = nullptr;
  if (name.empty()) {
    dir = std::getenv("HOME");
    if (!dir) dir = "";
  } else if (const passwd* pw = ::getpwnam(name.c_str())) {
    dir = pw->pw_dir ? pw->pw_dir : "";
  }
  if (!dir) return h;
  h.dir = dir;
  h.found = true;
  return h;
}

}  // namespace mavok
