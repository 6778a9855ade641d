// What `set` lists in a shell that has only its start-up variables.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test {

// The three lines in the table's order.
struct StartupLines {
  std::string home, path, status;
};

inline StartupLines startupLines(std::string_view home) {
  return {"home=" + std::string(home) + "\n", "path=.:/bin:/sbin:/usr/bin:/usr/sbin\n",
          "status=0\n"};
}

inline std::string startupListing(std::string_view home) {
  const StartupLines l = startupLines(home);
  return l.home + l.path + l.status;
}

}  // namespace mavok::test
