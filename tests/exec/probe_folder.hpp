// A folder with the probe program in bin/, searched first, for the tests
// that start programs through the real shell.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/pty_shell.hpp"
#include "support/temp_dir.hpp"

namespace mavok::test {

class ProbeFolder : public ::testing::Test {
 protected:
  ProbeFolder() {
    bin = fix.mkdir("bin");
    std::filesystem::create_symlink(MAVOK_PROBE, bin + "/probe");
  }
  ShellSetup withProbe(ShellSetup s = {}) {
    s.env.emplace("PATH", bin + ":/usr/bin:/bin");
    return s;
  }
  static std::string status(PtyShell& sh) { return sh.result("echo $status"); }

  TempDir fix;
  std::string bin;
};

}  // namespace mavok::test
