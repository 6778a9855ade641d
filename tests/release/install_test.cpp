// What `cmake --install` and the Debian package put on a machine.
#include <sys/stat.h>

#include <memory>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "release/run.hpp"
#include "support/pty_shell.hpp"

namespace mavok::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kSource = MAVOK_SOURCE_DIR;

bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(Install, PutsTheShellItsPageAndItsDocumentsUnderThePrefix) {
  TempDir root;
  const Ran ran = runCommand({MAVOK_CMAKE, "--install", MAVOK_BUILD_DIR, "--prefix", "/usr"},
                             {{"DESTDIR", root.path()}});
  ASSERT_EQ(ran.status, 0) << ran.what << "\n" << ran.out << ran.err;
  const std::string usr = root.path() + "/usr";
  EXPECT_TRUE(executable(usr + "/bin/mavok"));
  EXPECT_EQ(readFile(usr + "/share/man/man1/mavok.1"), readFile(kSource + "/doc/mavok.1"));
  EXPECT_EQ(readFile(usr + "/share/doc/mavok/copyright"), readFile(kSource + "/doc/copyright"));
  EXPECT_TRUE(exists(usr + "/share/doc/mavok/README.md"));

  PtyShell sh({.program = usr + "/bin/mavok"});
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
  EXPECT_EQ(sh.result("echo installed"), "installed\n");
}

// The package is built once; its tests read it.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!onPath("dpkg-deb") || !onPath("dpkg-shlibdeps")) return;
    dir_ = std::make_unique<TempDir>();
    const std::string arch = runCommand({"dpkg", "--print-architecture"}).out;
    deb_ = dir_->path() + "/mavok_" MAVOK_VERSION "_" + arch.substr(0, arch.find('\n')) + ".deb";
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the directory and file name are one path
    built_ = runCommand({MAVOK_CPACK, "--config", MAVOK_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB",
                         "-B", dir_->path()});
    tree_ = dir_->mkdir("tree");
    runCommand({"dpkg-deb", "-x", deb_, tree_});
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed";
    ASSERT_EQ(built_.status, 0) << built_.what << "\n" << built_.out << built_.err;
    ASSERT_TRUE(exists(deb_)) << built_.out;
  }

  static std::string field(const std::string& name) {
    const Ran ran = runCommand({"dpkg-deb", "-f", deb_, name});
    return ran.out.substr(0, ran.out.find_last_not_of('\n') + 1);
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::string deb_, tree_;
  static inline Ran built_;
};

TEST_F(Package, HoldsTheShellItsCompressedPageTheCopyrightAndAShellsEntry) {
  const Ran list = runCommand({"dpkg-deb", "-c", deb_});
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* entry : {"-rwxr-xr-x root/root .* ./usr/bin/mavok\n",
                            "-rw-r--r-- root/root .* ./usr/share/man/man1/mavok.1.gz\n",
                            "-rw-r--r-- root/root .* ./usr/share/doc/mavok/copyright\n",
                            "-rw-r--r-- root/root .* ./usr/share/doc/mavok/changelog.gz\n",
                            "-rw-r--r-- root/root .* ./usr/share/debianutils/shells.d/mavok\n"})
    EXPECT_TRUE(std::regex_search(list.out, std::regex(entry))) << entry << "in\n" << list.out;
  EXPECT_THAT(list.out, Not(HasSubstr("man1/mavok.1\n")));

  // debianutils adds every path listed there to /etc/shells.
  EXPECT_EQ(readFile(tree_ + "/usr/share/debianutils/shells.d/mavok"), "/usr/bin/mavok\n");
  EXPECT_EQ(readFile(tree_ + "/usr/share/doc/mavok/copyright"),
            readFile(kSource + "/doc/copyright"));
  const Ran page = runCommand({"gzip", "-dc", tree_ + "/usr/share/man/man1/mavok.1.gz"});
  EXPECT_EQ(page.out, readFile(kSource + "/doc/mavok.1"));
  const Ran changes = runCommand({"gzip", "-dc", tree_ + "/usr/share/doc/mavok/changelog.gz"});
  EXPECT_EQ(changes.out.rfind("mavok (" MAVOK_VERSION ") ", 0), 0U) << changes.out;

  PtyShell sh({.program = tree_ + "/usr/bin/mavok"});
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
}

TEST_F(Package, NamesItselfAndItsDependencies) {
  EXPECT_EQ(field("Package"), "mavok");
  EXPECT_EQ(field("Version"), MAVOK_VERSION);
  EXPECT_EQ(field("Section"), "shells");
  EXPECT_EQ(field("Priority"), "optional");
  EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(".+ <.+@.+>")))
      << field("Maintainer");
  const std::string arch = runCommand({"dpkg", "--print-architecture"}).out;
  EXPECT_EQ(field("Architecture") + "\n", arch);
  // Computed from the binary, which links the C++ runtime in: the C library
  // alone (a sanitizer build brings the shared runtimes back).
  const std::string depends = field("Depends");
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_THAT(depends, HasSubstr("libc6 (>= "));
#else
  EXPECT_THAT(depends, StartsWith("libc6 (>= "));
  EXPECT_THAT(depends, Not(HasSubstr(",")));
#endif
  const std::string description = field("Description");
  EXPECT_THAT(description, StartsWith("small interactive command shell"));
  EXPECT_THAT(description, HasSubstr("\n .")) << "an extended description";
}

TEST_F(Package, LintianFindsNoError) {
  if (!onPath("lintian")) GTEST_SKIP() << "lintian is not installed";
  const Ran ran = runCommand({"lintian", deb_});
  EXPECT_FALSE(std::regex_search(ran.out, std::regex("(^|\n)E: "))) << ran.out << ran.err;
  EXPECT_NE(ran.status, -1) << ran.err;
}

}  // namespace
}  // namespace mavok::test
