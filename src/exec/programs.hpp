// The names of the programs the search finds along PATH, for Tab.
//
// Each directory's names are read once and kept until its modification time
// changes, so a Tab costs one stat per directory and one access check per
// name that matches. Nothing is read before the first Tab.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mavok {

class ProgramNames {
 public:
  // Adds each name beginning with `prefix` by which the search, with the
  // environment's PATH as it is now, would find an executable regular file;
  // each once, and only names that type as themselves.
  void find(std::string_view prefix, std::vector<std::string>& out);

 private:
  struct Entry {
    std::string name;
    bool regular;  // a regular file, as the directory said: no stat needed
  };
  struct Dir {
    std::string prefix;  // "dir/", or "" for the working directory, as the search composes it
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    // A change made in the same tick of the clock as the read would leave
    // the time as it was, so names read that soon after one are read again.
    bool settled = false;
    bool used = false;           // named by the search list of this Tab
    std::vector<Entry> entries;  // by name
  };
  Dir& lookup(std::string_view prefix);
  static void read(Dir& d, const char* path, const struct stat& st);

  std::vector<std::unique_ptr<Dir>> dirs_;
  std::size_t next_ = 0;  // where lookup looks first
};

}  // namespace mavok
