// The working directory as programs are told it: PWD and OLDPWD after each
// `cd`, `cd -`, and the PWD the shell starts with.
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

namespace fs = std::filesystem;
using test::PtyShell;
using test::ShellSetup;
using test::text;

// A program that says what it was told.
constexpr char kWhere[] = "#!/bin/sh\necho \"PWD=${PWD-none} OLDPWD=${OLDPWD-none}\"\n";

class Directory : public ::testing::Test {
 protected:
  Directory() {
    fix.write("bin/where", kWhere, 0755);
    top = fs::canonical(fix.mkdir("top")).string();
    fix.mkdir("top/sub");
  }
  PtyShell start(ShellSetup s = {}) {
    s.env.emplace("PATH", fix.path() + "/bin:/usr/bin:/bin");
    if (s.cwd.empty()) s.cwd = top;
    return PtyShell(std::move(s));
  }
  static std::string told(const std::string& pwd, const std::string& oldpwd) {
    return "PWD=" + pwd + " OLDPWD=" + oldpwd + "\n";
  }

  test::TempDir fix;
  std::string top;
};

TEST_F(Directory, EachChangeTellsProgramsTheDirectoryAndTheOneBefore) {
  PtyShell sh = start({.splitStderr = true});
  sh.waitPrompt();
  // `cd` alone goes HOME, which start-up takes from the user database.
  const std::string sub = top + "/sub", home = fs::canonical(::getpwuid(::getuid())->pw_dir);
  struct Step {
    std::string line;
    std::string out;    // what the line prints
    std::string where;  // what a program is told after it
    std::string err;    // what the shell says, when it fails
  } steps[] = {
      {"where", told(top, "none"), told(top, "none"), ""},
      // No directory before: nothing to go back to.
      {"cd -", "", told(top, "none"), text(msg::kCannotEnter, "-")},
      {"cd sub", "", told(sub, top), ""},
      {"cd..", "", told(top, sub), ""},
      {"cd /", "", told("/", top), ""},
      {"cd -", top + "\n", told(top, "/"), ""},
      {"cd -", "/\n", told("/", top), ""},
      // A failed change tells nothing new.
      {"cd nosuch", "", told("/", top), text(msg::kCannotEnter, "nosuch")},
      {"cd", "", told(home, "/"), ""},
      {"cd " + top + "/sub/..", "", told(top, home), ""},
  };
  std::size_t errSeen = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(sh.result(s.line), s.out);
    const std::string err = sh.err();
    EXPECT_EQ(err.substr(errSeen), s.err);
    errSeen = err.size();
    EXPECT_EQ(sh.result("where"), s.where);
    // CWD has the same text as PWD, once a `cd` has set it.
    if (s.where.find(" OLDPWD=none") == std::string::npos) {
      EXPECT_EQ(sh.result("printenv CWD"), s.where.substr(4, s.where.find(' ') - 4) + "\n");
    }
  }
}

// `cd -` goes where OLDPWD says, however it came to say so; when that
// directory is gone, the message names it.
TEST_F(Directory, BackGoesWhereOldpwdSays) {
  const std::string gone = fix.mkdir("gone");
  PtyShell sh = start({.env = {{"OLDPWD", top + "/sub"}}, .splitStderr = true});
  sh.waitPrompt();
  EXPECT_EQ(sh.result("cd -"), top + "/sub\n");
  EXPECT_EQ(sh.result("where"), told(top + "/sub", top));
  sh.run("set OLDPWD = " + gone);
  sh.run("setenv OLDPWD");
  fs::remove(gone);
  EXPECT_EQ(sh.result("cd -"), "");
  EXPECT_EQ(sh.err(), text(msg::kCannotEnter, gone));
  EXPECT_EQ(sh.result("where"), told(top + "/sub", gone));
}

// An inherited PWD stays when it names the working directory, by whatever
// path; else programs are told the true one.
TEST_F(Directory, AStartTakesPwdOnlyWhenItNamesTheDirectory) {
  const std::string link = fix.path() + "/link";
  fs::create_directory_symlink(top, link);
  struct Case {
    const char* what;
    const char* pwd;  // null: none inherited
    std::string told;
  } cases[] = {
      {"none", nullptr, top},
      {"the directory", top.c_str(), top},
      {"a link to it", link.c_str(), link},
      {"another directory", "/", top},
      {"its parent", fix.path().c_str(), top},
      {"a directory that is gone", "/nonexistent/dir", top},
      {"relative", ".", top},
      {"empty", "", top},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellSetup setup;
    if (c.pwd) setup.env.emplace("PWD", c.pwd);
    PtyShell sh = start(std::move(setup));
    sh.waitPrompt();
    EXPECT_EQ(sh.result("where"), told(c.told, "none"));
    // The directory before a change is PWD's text.
    sh.run("cd sub");
    EXPECT_EQ(sh.result("where"), told(top + "/sub", c.told));
  }
}

}  // namespace
}  // namespace mavok
