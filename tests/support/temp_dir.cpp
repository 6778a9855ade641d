/*
 * Makes a uniquely named directory for a test, puts files and directories below it, and removes
 * the whole tree when the object goes.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mavok::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "mavok-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in templ itself.
  if (!::mkdtemp(templ.data())) std::abort();
  // Symbolic links are resolved, so the path can match what a program reports as its working
  // directory.
  path_ = fs::canonical(templ).string();
}

TempDir::~TempDir() {
  // Errors go to ec because a destructor must not throw.
  std::error_code ec;
  // Tests take permissions away from files; give them back so all can go.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, std::string_view content, int mode) const {
  std::string p = path_ + "/" + name;
  fs::create_directories(fs::path(p).parent_path());
  {
    // The inner block closes the stream, so the content is written out before the mode changes and
    // the path is returned.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
  return p;
}

std::string TempDir::mkdir(const std::string& name) const {
  std::string p = path_ + "/" + name;
  fs::create_directories(p);
  return p;
}

}  // namespace mavok::test
