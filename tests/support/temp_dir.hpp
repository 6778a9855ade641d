// A temporary directory for a test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the directory (mode as for chmod) and returns its path.
  std::string write(const std::string& name, std::string_view content, int mode = 0644) const;
  std::string mkdir(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace mavok::test
