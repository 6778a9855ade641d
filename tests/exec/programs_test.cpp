// The names Tab finds along PATH: what the search would start, each once.
#include "exec/programs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/limits.hpp"
#include "support/temp_dir.hpp"

namespace mavok {
namespace {

using Names = std::vector<std::string>;

// PATH for one test, and the working directory, put back afterwards.
class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* p = std::getenv("PATH")) saved = p;
    ASSERT_NE(::getcwd(back, sizeof back), nullptr);
    a = tmp.mkdir("a");
    b = tmp.mkdir("b");
  }
  void TearDown() override {
    if (saved) ::setenv("PATH", saved->c_str(), 1);
    else ::unsetenv("PATH");
    ASSERT_EQ(::chdir(back), 0);
  }
  Names find(std::string_view prefix) {
    Names out;
    programs.find(prefix, out);
    std::ranges::sort(out);
    return out;
  }
  // The directory's time set back, as an old directory's is.
  static void age(const std::string& dir) {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
  }

  test::TempDir tmp;
  std::string a, b;
  std::optional<std::string> saved;
  char back[4096] = {};
  ProgramNames programs;
};

TEST_F(Programs, AreTheExecutableRegularFilesTheSearchWouldStart) {
  tmp.write("a/prog", "", 0755);
  tmp.write("b/prog", "", 0755);   // the same name again: once
  tmp.write("a/plain", "", 0644);  // not executable here ...
  tmp.write("b/plain", "", 0700);  // ... but in a later directory
  tmp.write("a/never", "", 0644);  // nowhere executable
  tmp.mkdir("a/pdir");             // a directory is no program
  ::chmod((a + "/pdir").c_str(), 0755);
  tmp.write("a/sp ace", "", 0755);  // no word holds it
  tmp.write("a/d$x", "", 0755);     // a variable when typed
  std::filesystem::create_symlink(b + "/prog", a + "/plink");
  std::filesystem::create_symlink(b + "/nothing", a + "/pdangling");
  // The search never composes a candidate longer than its buffer holds.
  const std::string longest(static_cast<std::size_t>(kCandidateMax) - a.size() - 1, 'q');
  tmp.write("a/" + longest, "", 0755);
  tmp.write("a/" + longest.substr(1) + "r", "", 0755);
  tmp.write("a/q" + longest, "", 0755);
  ::setenv("PATH", (a + ":" + tmp.path() + "/missing:" + b).c_str(), 1);

  EXPECT_EQ(find(""), (Names{"plain", "plink", "prog", longest, longest.substr(1) + "r"}));
  EXPECT_EQ(find("p"), (Names{"plain", "plink", "prog"}));
  EXPECT_EQ(find("pr"), Names{"prog"});
  EXPECT_EQ(find("x"), Names{});
}

TEST_F(Programs, FollowTheSearchListAsTheLaunchReadsIt) {
  // Names no system directory has, so that the default list can be tried.
  tmp.write("zqhere", "", 0755);
  tmp.write("a/zqthere", "", 0755);
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  struct Case {
    std::optional<std::string> path;
    Names found;
  };
  const Case cases[] = {
      {a, {"zqthere"}},
      {a + ":", {"zqhere", "zqthere"}},  // an empty element: the working directory
      {":" + a, {"zqhere", "zqthere"}},
      {"", {"zqhere"}},            // one empty element
      {std::nullopt, {"zqhere"}},  // unset: ".:/bin:/usr/bin:/etc"
      {a + ":" + a + "/", {"zqthere"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(unset)"));
    if (c.path) ::setenv("PATH", c.path->c_str(), 1);
    else ::unsetenv("PATH");
    EXPECT_EQ(find("zq"), c.found);
  }
}

TEST_F(Programs, AreReadAgainOnlyWhenTheDirectoryChanges) {
  tmp.write("a/one", "", 0755);
  age(a);
  ::setenv("PATH", a.c_str(), 1);
  EXPECT_EQ(find(""), Names{"one"});
  // A name added behind the directory's time: the names read stand.
  tmp.write("a/two", "", 0755);
  age(a);
  EXPECT_EQ(find(""), Names{"one"});
  // Its time changed: read again.
  const timespec newer[2] = {{1000000500, 0}, {1000000500, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), newer, 0), 0);
  EXPECT_EQ(find(""), (Names{"one", "two"}));
  // Permissions are no change of the directory, and they are looked at on
  // every Tab.
  ::chmod((a + "/one").c_str(), 0644);
  EXPECT_EQ(find(""), Names{"two"});
  // A directory changed within the last seconds may change again with the
  // same time: it is read every time until it settles.
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), nullptr, 0), 0);
  EXPECT_EQ(find(""), Names{"two"});
  tmp.write("a/three", "", 0755);
  EXPECT_EQ(find(""), (Names{"three", "two"}));
}

}  // namespace
}  // namespace mavok
