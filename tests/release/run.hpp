// Running the tools a packager runs (cmake, cpack, dpkg-deb, man), and the
// text helpers the release tests share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/koi8_decode.hpp"

namespace mavok::test {

struct Ran {
  int status = -1;  // the exit code; -1 when the command did not exit
  std::string out;
  std::string err;
  std::string what;  // the command line, for failure messages
};

// Runs `argv` with standard input from /dev/null and the test's environment
// changed by `env`, and collects what it writes.
Ran runCommand(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env = {});

// Whether `program` is found along PATH.
bool onPath(const std::string& program);

std::string readFile(const std::string& path);

}  // namespace mavok::test
