// What `cmake --install` and the Debian package put on a machine.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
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

// Runs the real install, packaging and inspection tools through runCommand, checks what they leave
// behind, and starts the resulting shells through PtyShell. The Package tests share one .deb,
// built and unpacked before the first of them; a test that needs a second build, or a failing one,
// writes to temporary directories of its own. The Build tests look at the binary in the build tree
// and at the commands a fresh configuration would run. Where a tool is not installed or the build
// is of the wrong kind, the test concerned is skipped, not failed.
const std::string kSource = MAVOK_SOURCE_DIR;

// All three execute bits must be set: mode 0755 passes, 0744 does not. A failed stat ends the
// condition before the mode is looked at.
bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

// Regular files only: a directory of that name gives false, as does a path that cannot be reached.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(Install, PutsTheShellItsPageAndItsDocumentsUnderThePrefix) {
  TempDir root;
  // DESTDIR goes in front of the prefix, so the files land in the temporary root while the install
  // still takes its prefix to be /usr.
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
    // Leaving early keeps dir_ null, which SetUp reads as "the tools are missing".
    if (!onPath("dpkg-deb") || !onPath("dpkg-shlibdeps")) return;
    dir_ = std::make_unique<TempDir>();
    // The output ends in a newline, which must not get into the file name: "amd64\n" is cut to
    // "amd64" two lines down, and the path ends in "_amd64.deb".
    const std::string arch = runCommand({"dpkg", "--print-architecture"}).out;
    deb_ = dir_->path() + "/mavok_" MAVOK_VERSION "_" + arch.substr(0, arch.find('\n')) + ".deb";
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the directory and file name are one path
    built_ = runCommand({MAVOK_CPACK, "--config", MAVOK_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB",
                         "-B", dir_->path()});
    // The outcome of the build is not judged here but kept in built_, so that each test can report
    // it from SetUp.
    tree_ = dir_->mkdir("tree");
    // This unpacks the files without installing them: no root rights are needed and the machine's
    // package database stays as it is.
    runCommand({"dpkg-deb", "-x", deb_, tree_});
  }
  // dir_ is static and would otherwise live until the program ends.
  static void TearDownTestSuite() { dir_.reset(); }

  // The skip has to come first: without the tools nothing was run, and built_ holds no result to
  // assert on.
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed";
    ASSERT_EQ(built_.status, 0) << built_.what << "\n" << built_.out << built_.err;
    ASSERT_TRUE(exists(deb_)) << built_.out;
  }

  // Strips the trailing newlines and keeps those inside, which the check of the extended
  // description needs. For empty output find_last_not_of gives npos, npos + 1 wraps to 0, and the
  // result is "".
  static std::string field(const std::string& name) {
    const Ran ran = runCommand({"dpkg-deb", "-f", deb_, name});
    return ran.out.substr(0, ran.out.find_last_not_of('\n') + 1);
  }

  // Static because GoogleTest makes a new fixture object for every test, while the package is
  // built once for them all.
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
                            "-rw-r--r-- root/root .* ./usr/share/doc/mavok/README.md.gz\n",
                            "-rw-r--r-- root/root .* ./usr/share/debianutils/shells.d/mavok\n"})
    EXPECT_TRUE(std::regex_search(list.out, std::regex(entry))) << entry << "in\n" << list.out;
  EXPECT_THAT(list.out, Not(HasSubstr("man1/mavok.1\n")));
  // Documents over 4 kB go compressed, the copyright never.
  EXPECT_THAT(list.out, Not(HasSubstr("README.md\n")));
  EXPECT_EQ(runCommand({"gzip", "-dc", tree_ + "/usr/share/doc/mavok/README.md.gz"}).out,
            readFile(kSource + "/README.md"));

  // debianutils adds every path listed there to /etc/shells, and on a
  // merged system the name its link resolves to.
  EXPECT_EQ(readFile(tree_ + "/usr/share/debianutils/shells.d/mavok"), "/bin/mavok\n");
  EXPECT_EQ(readFile(tree_ + "/usr/share/doc/mavok/copyright"),
            readFile(kSource + "/doc/copyright"));
  const Ran page = runCommand({"gzip", "-dc", tree_ + "/usr/share/man/man1/mavok.1.gz"});
  EXPECT_EQ(page.out, readFile(kSource + "/doc/mavok.1"));
  const Ran changes = runCommand({"gzip", "-dc", tree_ + "/usr/share/doc/mavok/changelog.gz"});
  EXPECT_EQ(changes.out.rfind("mavok (" MAVOK_VERSION ") ", 0), 0U) << changes.out;

  PtyShell sh({.program = tree_ + "/usr/bin/mavok"});
  EXPECT_EQ(sh.waitPrompt(), "$$ ");
}

// What update-shells makes of the package on a merged system, where /bin
// is a link to /usr/bin: each name of the shell once, beside the shells
// that were there, and gone again with the package.
TEST_F(Package, ListsBothNamesOfTheShellOnceEachInEtcShells) {
  if (!onPath("update-shells") || !onPath("dpkg-realpath"))
    GTEST_SKIP() << "update-shells and dpkg-realpath (debianutils, dpkg) are needed";
  TempDir root;
  std::filesystem::create_symlink("usr/bin", root.path() + "/bin");
  root.mkdir("etc");
  root.mkdir("var");
  root.mkdir("var/lib");
  root.write("etc/shells", "# /etc/shells: valid login shells\n/bin/sh\n/usr/bin/sh\n");
  const std::string shellsDir = "/usr/share/debianutils/shells.d";
  std::filesystem::create_directories(root.path() + shellsDir);
  std::filesystem::create_directories(root.path() + "/usr/bin");
  std::filesystem::copy_file(tree_ + shellsDir + "/mavok", root.path() + shellsDir + "/mavok");
  const Ran added = runCommand({"update-shells", "--root", root.path()});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(readFile(root.path() + "/etc/shells"),
            "# /etc/shells: valid login shells\n/bin/sh\n/usr/bin/sh\n/bin/mavok\n"
            "/usr/bin/mavok\n");
  std::filesystem::remove(root.path() + shellsDir + "/mavok");
  const Ran removed = runCommand({"update-shells", "--root", root.path()});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(readFile(root.path() + "/etc/shells"),
            "# /etc/shells: valid login shells\n/bin/sh\n/usr/bin/sh\n");
}

TEST_F(Package, NamesItselfItsMaintainerAndItsDependencies) {
  EXPECT_EQ(field("Package"), "mavok");
  // A shell serves the packages of every architecture.
  EXPECT_EQ(field("Multi-Arch"), "foreign");
  EXPECT_EQ(field("Version"), MAVOK_VERSION);
  EXPECT_EQ(field("Section"), "shells");
  EXPECT_EQ(field("Priority"), "optional");
  EXPECT_EQ(field("Maintainer"), MAVOK_MAINTAINER);
  EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(".+ <.+@.+>")))
      << field("Maintainer");
  EXPECT_EQ(field("Homepage"), MAVOK_HOMEPAGE) << "only when one is set";
  const std::string arch = runCommand({"dpkg", "--print-architecture"}).out;
  EXPECT_EQ(field("Architecture") + "\n", arch);
  // The debianutils that reads shells.d, then what dpkg-shlibdeps computes
  // from the binary, which links the C++ runtime in: the C library alone (a
  // sanitizer build brings the shared runtimes back).
  const std::string depends = field("Depends");
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_THAT(depends, StartsWith("debianutils (>= 5.1-1), "));
  EXPECT_THAT(depends, HasSubstr("libc6 (>= "));
#else
  EXPECT_THAT(depends, StartsWith("debianutils (>= 5.1-1), libc6 (>= "));
  EXPECT_EQ(std::count(depends.begin(), depends.end(), ','), 1) << depends;
#endif
  const std::string description = field("Description");
  EXPECT_THAT(description, StartsWith("small interactive command shell"));
  EXPECT_THAT(description, HasSubstr("\n .")) << "an extended description";
}

TEST_F(Package, LintianPedanticReportsNothing) {
  if (!onPath("lintian")) GTEST_SKIP() << "lintian is not installed";
  if (!MAVOK_HARDENED) GTEST_SKIP() << "a sanitizer build is not hardened, nor meant to be shipped";
  const Ran ran = runCommand({"lintian", "--pedantic", "--display-info", deb_});
  // The status alone would not do: lintian can report lesser tags and still exit with 0.
  EXPECT_EQ(ran.out, "") << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// The time in the header of the package's first member: what every member
// and file of it carries.
std::string debTime(const std::string& deb) { return readFile(deb).substr(8 + 16, 12); }

// Built again from the same sources in another folder, later, under another
// umask: the same bytes.
TEST_F(Package, IsTheSameByteForByteWhenBuiltAgainElsewhere) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "checked in the optimised build; a sanitizer build is not shipped";
#endif
  TempDir again;
  const std::string build = again.mkdir("build"), out = again.mkdir("out");
  // The commands inherit this umask. Under 0002 a new file gets mode 0664 where 0022 gives 0644,
  // so a mode taken over from the build would change the package. The old umask is restored before
  // the assertions, because a failing ASSERT leaves the test at once.
  const mode_t umask = ::umask(0002);
  const Ran configured = runCommand(
      {MAVOK_CMAKE, "-C", MAVOK_SAME_BUILD, "-G", MAVOK_GENERATOR, "-S", kSource, "-B", build});
  const Ran built = runCommand({MAVOK_CMAKE, "--build", build, "--target", "mavok"});
  const Ran packed =
      runCommand({MAVOK_CPACK, "--config", build + "/CPackConfig.cmake", "-G", "DEB", "-B", out});
  ::umask(umask);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  // The slash stays in the copied part, so this is the same file name in the other folder.
  const std::string second = out + deb_.substr(deb_.rfind('/'));
  ASSERT_TRUE(exists(second)) << packed.out;
  // Compared as a bool, so that a failure does not print two binary packages.
  EXPECT_TRUE(readFile(second) == readFile(deb_))
      << "compare them with: dpkg-deb -c, ar tv, cmp -l\n"
      << deb_ << "\n"
      << second;

  // The time is the last commit's unless the environment names one.
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  std::string expected = epoch ? epoch : "";
  if (!epoch) {
    const Ran git = runCommand({"git", "-C", kSource, "log", "-1", "--format=%ct"});
    if (git.status != 0) return;  // no checkout: the changelog's date, not checked here
    expected = git.out.substr(0, git.out.find('\n'));
  }
  // An ar header pads the time with blanks to 12 characters: a time of ten digits is followed by
  // two.
  EXPECT_EQ(debTime(deb_), expected + std::string(12 - expected.size(), ' '));
}

// A PATH with a link to every program along the test's own but `program`.
std::string pathWithout(const TempDir& dir, const std::string& program) {
  namespace fs = std::filesystem;
  std::string bin = dir.mkdir("bin");
  // With `program` in the set from the start, its insert below fails and it is never linked. The
  // same set lets the first directory win for a repeated name, as a PATH lookup does.
  std::set<std::string> linked{program};
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    std::error_code ec;
    // With an error code, a PATH entry that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(d, ec)) {
      const std::string name = entry.path().filename();
      // Access is tested before the insert, so a file that is not executable does not take the
      // name from an executable one in a later directory. The link target is made absolute because
      // a relative one would be resolved from bin.
      if (::access(entry.path().c_str(), X_OK) == 0 && linked.insert(name).second)
        fs::create_symlink(fs::absolute(entry.path()), bin + "/" + name, ec);
    }
  }
  return bin;
}

// Without the tools that compute the Depends line the package is not made,
// rather than made without it.
TEST_F(Package, IsNotMadeWithoutItsToolsAndNamesTheMissingPackage) {
  const struct {
    const char* program;
    const char* package;
  } tools[] = {{"dpkg-shlibdeps", "dpkg-dev"}, {"file", "file"}};
  for (const auto& tool : tools) {
    TempDir dir;
    const std::string out = dir.mkdir("out");
    const Ran ran = runCommand(
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one path
        {MAVOK_CPACK, "--config", MAVOK_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", out},
        {{"PATH", pathWithout(dir, tool.program)}});
    EXPECT_NE(ran.status, 0) << tool.program << "\n" << ran.out << ran.err;
    // CMake wraps its messages: blanks and newlines as one blank.
    const std::string said =
        std::regex_replace(ran.out + ran.err, std::regex("[ \n]+"), std::string(" "));
    EXPECT_THAT(said, HasSubstr(std::string("needs ") + tool.program));
    EXPECT_THAT(said, HasSubstr(std::string("apt-get install ") + tool.package));
    // Failing is not enough: no package may be left behind either.
    EXPECT_FALSE(exists(out + deb_.substr(deb_.rfind('/')))) << tool.program;
  }
}

// The C locale keeps the wording that the tests match, and -W keeps each entry on one line.
std::string readelf(const std::string& option, const std::string& file) {
  return runCommand({"readelf", "-W", option, file}, {{"LC_ALL", "C"}}).out;
}

// What a distribution's hardened build gives: checked calls and a stack
// protector from the compiler, and from the linker a position-independent
// binary whose relocations are all done, then made read-only, before main.
TEST(Build, TheBinaryIsHardened) {
  if (!MAVOK_HARDENED) GTEST_SKIP() << "hardening is off in the sanitizer builds";
  if (!onPath("readelf")) GTEST_SKIP() << "readelf (binutils) is not installed";
  const std::string binary = MAVOK_BUILD_DIR "/src/mavok";
  EXPECT_THAT(readelf("-h", binary), HasSubstr("DYN (Position-Independent Executable file)"));
  const std::string dynamic = readelf("-d", binary);
  EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS\) +BIND_NOW)"))) << dynamic;
  EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS_1\) +Flags: NOW PIE)"))) << dynamic;
  const std::string segments = readelf("-l", binary);
  EXPECT_THAT(segments, HasSubstr("GNU_RELRO"));
  // The five columns are the offset, two addresses and two sizes; then come the flags. An
  // executable stack shows "RWE", which has no blank after "RW" and does not match.
  EXPECT_TRUE(std::regex_search(segments, std::regex(R"(GNU_STACK( +\S+){5} +RW )"))) << segments;
  const std::string symbols = readelf("--dyn-syms", binary);
  EXPECT_THAT(symbols, HasSubstr(" __stack_chk_fail@"));
  // A checked call such as "__printf_chk@" matches. "__stack_chk_fail@" does not, as "_chk" must
  // be followed by "@", so the stack protector cannot satisfy this check too.
  EXPECT_TRUE(std::regex_search(symbols, std::regex(R"( __[a-z]+_chk@)"))) << symbols;
}

// The flags of dpkg-buildflags reach the compiler and the linker as they
// are, after the build's own defaults, so that theirs have the last word.
TEST(Build, APackagersFlagsReachTheCompilerAndTheLinkerUnchanged) {
  if (std::string(MAVOK_GENERATOR) != "Ninja") GTEST_SKIP() << "reads the commands from Ninja";
  TempDir dir;
  // The PACKAGER_ macros mark these strings as the packager's, so the build's own flags cannot be
  // mistaken for them.
  const std::string cppflags = "-Wdate-time -D_FORTIFY_SOURCE=2 -DPACKAGER_CPPFLAGS";
  const std::string cxxflags = "-g -O2 -fstack-protector-strong -Wformat -DPACKAGER_CXXFLAGS";
  const std::string ldflags = "-Wl,-z,relro -Wl,--build-id=sha1";
  // CMake takes these variables from the environment only when it first configures a build
  // directory, hence the new one.
  const Ran configured =
      runCommand({MAVOK_CMAKE, "-G", "Ninja", "-S", kSource, "-B", dir.path(), "-DMAVOK_TESTS=OFF",
                  "-DCMAKE_BUILD_TYPE=Release"},
                 {{"CPPFLAGS", cppflags}, {"CXXFLAGS", cxxflags}, {"LDFLAGS", ldflags}});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  // Ninja only prints the commands; nothing is compiled.
  const Ran commands = runCommand({"ninja", "-C", dir.path(), "-t", "commands", "mavok"});
  ASSERT_EQ(commands.status, 0) << commands.err;

  std::string compile, link;
  std::istringstream lines(commands.out);
  for (std::string line; std::getline(lines, line);) {
    // One source file stands for all. " -c " picks its compile command, since the link command may
    // name the object file made from it.
    if (line.find("session/main.cpp") != std::string::npos &&
        line.find(" -c ") != std::string::npos)
      compile = line;
    if (line.find(" -o src/mavok ") != std::string::npos) link = line;
  }
  // The order checks below compare positions, which mean something only in a command that was
  // found.
  ASSERT_NE(compile, "") << commands.out;
  ASSERT_NE(link, "") << commands.out;
  EXPECT_THAT(compile, HasSubstr(cxxflags));
  EXPECT_THAT(compile, HasSubstr(cppflags));
  // If the default flag were missing, find would give npos, the largest value, and the check would
  // fail as it should.
  EXPECT_LT(compile.find("-fstack-clash-protection"), compile.find(cxxflags)) << compile;
  // The first and the last place are the same, so the macro is named once; the check of cppflags
  // above shows that this one is the packager's.
  EXPECT_EQ(compile.find("_FORTIFY_SOURCE"), compile.rfind("_FORTIFY_SOURCE"))
      << "the packager's level alone: " << compile;
  EXPECT_THAT(link, HasSubstr(ldflags));
  EXPECT_LT(link.find("-z,now"), link.find(ldflags)) << link;
}

}  // namespace
}  // namespace mavok::test
