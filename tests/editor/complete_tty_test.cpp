// Tab in the real shell on a terminal: the words of each kind, what the line
// becomes, the bells, the lists and the count.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "editor/complete.hpp"
#include "paint.hpp"
#include "support/keys.hpp"
#include "support/messages_text.hpp"
#include "support/pty_shell.hpp"
#include "support/temp_dir.hpp"
#include "terminal_size.hpp"

namespace {

using mavok::test::paint;
using mavok::test::PtyShell;
using mavok::test::resize;
using mavok::test::ShellSetup;
using mavok::test::TempDir;
using mavok::test::text;

// A working directory with files and directories, and two PATH directories
// that share a program and hold one that cannot run.
class Fixture {
 public:
  Fixture() {
    for (const char* f : {"bin1/zqone", "bin2/zqone", "bin1/zqtwo", "bin2/zqtwo"})
      dir.write(f, "", 0755);
    dir.write("bin2/zqthree", "", 0644);
    for (const char* f :
         {"work/file", "work/dir/inner", "work/.hid", "work/sp ace", "work/long-name-number-1",
          "work/long-name-number-2", "work/long-name-number-3", "work/long-name-number-4"})
      dir.write(f, "");
    for (std::size_t n = 0; n <= mavok::kListMax; ++n)
      dir.write("work/many/f" + std::to_string(n), "");
    dir.write("work/few/g1", "");
    dir.write("work/few/g2", "");
  }
  ShellSetup setup() const {
    return {.env = {{"PATH", dir.path() + "/bin1:" + dir.path() + "/bin2"}, {"zqenv", "1"}},
            .cwd = dir.path() + "/work"};
  }
  TempDir dir;
};

std::string lefts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += mavok::test::keys::kLeft;
  return s;
}

struct Case {
  const char* name;
  std::string typed;  // before the Tabs
  std::string line;   // the line they leave, and where its cursor stands
  int cursor;
  std::string tabs;     // the Tabs, and any key before them
  std::string painted;  // what the Tabs bring
  unsigned short width = 80;
};

void check(const Fixture& fx, const Case& c) {
  SCOPED_TRACE(c.name);
  PtyShell sh(fx.setup());
  resize(sh, c.width);
  sh.waitPrompt();
  sh.run("set zqvar = 2");
  sh.type(c.typed);
  sh.readUntil(paint(c.line, c.cursor));
  // As typed by hand: each Tab, and each key before it, in a read of its own.
  sh.typeKeys(c.tabs);
  EXPECT_EQ(sh.readUntil(c.painted), c.painted);
}

TEST(Tab, CompletesCommandsFromTheBuiltInsTheJobCommandsAndThePath) {
  Fixture fx;
  const Case cases[] = {
      {"a built-in", "ech", "ech", 3, "\t", paint("echo ", 5)},
      {"a job command", "jo", "jo", 2, "\t", paint("jobs ", 5)},
      {"a program", "zqt", "zqt", 3, "\t", paint("zqtwo ", 6)},
      // zqone in both directories is one name; zqthree cannot run.
      {"the list", "zq", "zq", 2, "\t\t", "\a\nzqone  zqtwo\n$$ " + paint("zq", 2)},
      {"built-ins that share a beginning", "cd", "cd", 2, "\t\t",
       "\a\ncd    cd..\n$$ " + paint("cd", 2)},
      {"after blanks", "  ech", "  ech", 5, "\t", paint("  echo ", 7)},
  };
  for (const Case& c : cases) check(fx, c);
}

TEST(Tab, CompletesFilesAndDirectories) {
  Fixture fx;
  const Case cases[] = {
      {"a file", "ls fi", "ls fi", 5, "\t", paint("ls file ", 8)},
      {"a directory", "ls di", "ls di", 5, "\t", paint("ls dir/", 7)},
      {"inside a directory", "ls dir/", "ls dir/", 7, "\t", paint("ls dir/inner ", 13)},
      {"a first word with a slash", "./di", "./di", 4, "\t", paint("./dir/", 6)},
      {"hidden names after a dot", "ls .", "ls .", 4, "\t\t",
       "\a\n.     ..    .hid\n$$ " + paint("ls .", 4)},
      {"the common beginning", "ls few/", "ls few/", 7, "\t", paint("ls few/g", 8)},
      {"no such name", "ls zz", "ls zz", 5, "\t\t", "\a\a"},
      {"a name no word holds is not offered", "ls sp", "ls sp", 5, "\t", "\a"},
      {"in the middle of a line", "ls fi rest", "ls fi rest", 10, lefts(5) + "\t",
       paint("ls fi rest", 9) + paint("ls fi rest", 8) + paint("ls fi rest", 7) +
           paint("ls fi rest", 6) + paint("ls fi rest", 5) + paint("ls file  rest", 8)},
  };
  for (const Case& c : cases) check(fx, c);
}

TEST(Tab, CompletesVariablesOfTheShellAndTheEnvironment) {
  Fixture fx;
  const Case cases[] = {
      {"both kinds", "echo $zq", "echo $zq", 8, "\t\t",
       "\a\n$zqenv  $zqvar\n$$ " + paint("echo $zq", 8)},
      {"a shell variable", "echo $zqv", "echo $zqv", 9, "\t", paint("echo $zqvar ", 12)},
      {"in parentheses", "echo $(zqe", "echo $(zqe", 10, "\t", paint("echo $(zqenv) ", 14)},
  };
  for (const Case& c : cases) check(fx, c);
}

TEST(Tab, ListsAcrossTheTerminalsWidthOrCountsWhenThereAreTooMany) {
  Fixture fx;
  const std::string n = "long-name-number-", gap = "  ";
  const Case cases[] = {
      {"80 columns", "ls lo", "ls lo", 5, "\t\t",
       paint("ls long-name-number-", 20) + "\n" + n + "1" + gap + n + "2" + gap + n + "3" + gap +
           n + "4\n$$ " + paint("ls long-name-number-", 20)},
      {"40 columns", "ls lo", "ls lo", 5, "\t\t",
       paint("ls long-name-number-", 20) + "\n" + n + "1" + gap + n + "3\n" + n + "2" + gap + n +
           "4\n$$ " + paint("ls long-name-number-", 20),
       40},
      {"over the most a list shows", "ls many/", "ls many/", 8, "\t\t",
       paint("ls many/f", 9) + "\n" +
           text(mavok::msg::kTooManyNames, std::to_string(mavok::kListMax + 1)) + "$$ " +
           paint("ls many/f", 9)},
  };
  for (const Case& c : cases) check(fx, c);
}

// The width the list is laid out for is the window's as the line last took
// it: a resize between the two Tabs counts.
TEST(Tab, ListsAcrossTheWidthOfAWindowResizedMeanwhile) {
  Fixture fx;
  PtyShell sh(fx.setup());
  resize(sh, 80);
  sh.waitPrompt();
  const std::string grown = paint("ls long-name-number-", 20);
  sh.type("ls lo");
  sh.readUntil(paint("ls lo", 5));
  sh.type("\t");
  sh.readUntil(grown);
  resize(sh, 40);
  sh.readUntil("\r$$ " + grown);
  sh.type("\t");
  const std::string n = "long-name-number-", gap = "  ";
  const std::string list = "\n" + n + "1" + gap + n + "3\n" + n + "2" + gap + n + "4\n$$ " + grown;
  EXPECT_EQ(sh.readUntil(list), list);
}

TEST(Tab, WhatAFullLineCannotTakeIsLostInput) {
  Fixture fx;
  PtyShell sh(fx.setup());
  sh.waitPrompt();
  // Room for "le" of "file" but not for the blank after it.
  const std::string head = "echo " + std::string(mavok::kMaxLine - 5 - 5, 'x') + " fi";
  ASSERT_EQ(head.size(), static_cast<std::size_t>(mavok::kMaxLine - 2));
  sh.type(head);
  const std::string full = head + "le";
  const std::string shown = paint('<', full.substr(full.size() - 76), ' ', 79);
  sh.readUntil(paint('<', head.substr(head.size() - 76), ' ', 79));
  sh.type("\t");
  EXPECT_EQ(sh.readUntil("\a"), shown + "\a");
  sh.type("\n");
  const std::string warned = "\n" + text(mavok::msg::kInputLost) + "$$ " + shown;
  EXPECT_EQ(sh.readUntil(warned), warned);
  sh.type("\n");
  EXPECT_EQ(sh.waitPrompt(), "\n" + std::string(mavok::kMaxLine - 10, 'x') + " file\n$$ ");
}

// Run as a user the directory shuts out: root reads every directory.
TEST(Tab, AnUnreadableDirectoryAddsNothingAndSaysNothing) {
  Fixture fx;
  fx.dir.write("work/locked/secret", "");
  ::chmod((fx.dir.path() + "/work/locked").c_str(), 0);
  ::chmod(fx.dir.path().c_str(), 0755);
  ShellSetup setup = fx.setup();
  setup.env["HOME"] = "/";
  setup.splitStderr = true;
  if (::geteuid() == 0) {
    // The build may lie in a folder only its owner can enter, as a home
    // is: the other user runs a copy from the fixture's open one.
    const std::string copy = fx.dir.path() + "/mavok";
    std::filesystem::copy_file(MAVOK_BINARY, copy);
    ::chmod(copy.c_str(), 0755);
    setup.program = copy;
    setup.inChild = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(122);
    };
  }
  PtyShell sh(std::move(setup));
  sh.waitPrompt();
  sh.type("ls locked/");
  sh.readUntil(paint("ls locked/", 10));
  sh.type("\t");
  EXPECT_EQ(sh.readUntil("\a"), "\a");
  sh.type("\t");
  EXPECT_EQ(sh.readUntil("\a"), "\a");
  EXPECT_EQ(sh.err(), "");
}

}  // namespace
