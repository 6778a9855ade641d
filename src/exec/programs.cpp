#include "exec/programs.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "common/limits.hpp"
#include "common/unique_dir.hpp"
#include "common/words.hpp"
#include "exec/search.hpp"

namespace mavok {

namespace {

// The coarsest clock a directory's time may be kept by (FAT counts in two
// seconds).
constexpr time_t kTimeGrain = 2;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// The search list names its directories in the same order at every Tab, so
// the one after the last found is tried first.
ProgramNames::Dir& ProgramNames::lookup(std::string_view prefix) {
  const std::size_t n = dirs_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = (next_ + i) % n;
    if (dirs_[at]->prefix == prefix) {
      next_ = at + 1;
      return *dirs_[at];
    }
  }
  auto& d = dirs_.emplace_back(std::make_unique<Dir>());
  d->prefix = prefix;
  next_ = dirs_.size();
  return *d;
}

// The time is kept only once all the names are in: memory that runs out
// halfway leaves the directory to be read again at the next Tab, not a part
// of it kept for the whole.
void ProgramNames::read(Dir& d, const char* path, const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  d.settled = false;
  d.entries.clear();
  if (const UniqueDir dir(::opendir(path)); dir) {
    while (const dirent* e = ::readdir(dir.get())) {
      const std::string_view name(e->d_name);
      // The search never finds what its candidate buffer cannot hold.
      if (e->d_type == DT_DIR || !typesAsItself(name) || !fitsCandidate(d.prefix, name)) continue;
      d.entries.push_back(Entry{std::string(name), e->d_type == DT_REG});
    }
    std::ranges::sort(d.entries, {}, &Entry::name);
  }
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.mtime = st.st_mtim;
  d.settled = st.st_mtim.tv_sec + kTimeGrain < now.tv_sec;
}

void ProgramNames::find(std::string_view prefix, std::vector<std::string>& out) {
  const char* list = std::getenv("PATH");
  if (!list) list = kDefaultSearchList.data();
  for (auto& d : dirs_) d->used = false;
  next_ = 0;
  // A name found in one directory is not looked for in the next, and a
  // directory met again under another name (/bin and /usr/bin, where one is
  // a link to the other) has nothing more to give.
  std::unordered_set<std::string_view> found;
  std::vector<std::pair<dev_t, ino_t>> walked;
  Candidate element;
  char path[kCandidateBytes + 1];
  for (const char* pos = list; pos;) {
    pos = nextpath(pos, "", element);
    if (element.tooLong) continue;
    const std::string_view dirPrefix(element.text);
    Dir& d = lookup(dirPrefix);
    if (d.used) continue;  // named twice in the list
    d.used = true;
    const char* dirPath = dirPrefix.empty() ? "." : element.text;
    struct stat st;
    if (::stat(dirPath, &st) != 0 || !S_ISDIR(st.st_mode)) {
      d.entries.clear();
      d.settled = false;
      continue;
    }
    if (std::ranges::find(walked, std::pair{st.st_dev, st.st_ino}) != walked.end()) continue;
    walked.emplace_back(st.st_dev, st.st_ino);
    if (!d.settled || d.dev != st.st_dev || d.ino != st.st_ino || !sameTime(d.mtime, st.st_mtim))
      read(d, dirPath, st);

    auto it = std::ranges::lower_bound(d.entries, prefix, {}, &Entry::name);
    for (; it != d.entries.end() && it->name.starts_with(prefix); ++it) {
      if (found.contains(it->name)) continue;
      dirPrefix.copy(path, dirPrefix.size());
      it->name.copy(path + dirPrefix.size(), it->name.size());
      path[dirPrefix.size() + it->name.size()] = '\0';
      struct stat file;
      if (!it->regular && (::stat(path, &file) != 0 || !S_ISREG(file.st_mode))) continue;
      if (::access(path, X_OK) != 0) continue;
      found.insert(it->name);
      out.push_back(it->name);
    }
  }
  std::erase_if(dirs_, [](const auto& d) { return !d->used; });
}

}  // namespace mavok
