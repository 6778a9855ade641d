// Owner of one open directory stream: closed when the owner goes.
#pragma once

#include <dirent.h>

#include <memory>

namespace mavok {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace mavok
