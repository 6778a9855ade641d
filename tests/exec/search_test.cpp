// The program search and the "#!" fallback, with the system's execute and
// sleep calls replaced by recorders, so that candidate order and busy-file
// delays show without starting anything or waiting.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/exec.hpp"
#include "exec/search.hpp"
#include "support/swapped.hpp"
#include "support/temp_dir.hpp"

namespace mavok {
namespace {

// Thrown by the fake execute call for a candidate that "starts": the real
// call would not return either.
struct Started {
  std::string path;
};

struct Recorder {
  // Per path, the error numbers of its successive attempts; 0 starts it.
  // A path without (more) entries fails with ENOENT.
  std::map<std::string, std::vector<int>> outcomes;
  std::vector<std::string> attempts;
  std::vector<std::vector<std::string>> vectors;
  std::vector<unsigned> sleeps;
};
Recorder* rec = nullptr;

int fakeExec(const char* path, char* const* argv, char* const*) {
  rec->attempts.emplace_back(path);
  std::vector<std::string>& v = rec->vectors.emplace_back();
  for (char* const* a = argv; *a; ++a) v.emplace_back(*a);
  auto& queue = rec->outcomes[path];
  int e = ENOENT;
  if (!queue.empty()) {
    e = queue.front();
    queue.erase(queue.begin());
  }
  if (e == 0) throw Started{path};
  errno = e;
  return -1;
}

unsigned fakeSleep(unsigned s) {
  rec->sleeps.push_back(s);
  return 0;
}

// Puts the recorders in place and sets PATH (or unsets it) for one test.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = &r;
    if (const char* p = std::getenv("PATH")) oldPath = p;
  }
  void TearDown() override {
    rec = nullptr;
    if (oldPath) ::setenv("PATH", oldPath->c_str(), 1);
    else ::unsetenv("PATH");
  }
  static void setPath(const char* path) {
    if (path) ::setenv("PATH", path, 1);
    else ::unsetenv("PATH");
  }
  // Runs the search for `name`; the started candidate, if any.
  std::optional<std::string> search(const char* name, int& result, int& error) {
    char* argv[] = {const_cast<char*>(name), const_cast<char*>("-x"), nullptr};
    try {
      mavok::Search s;
      beginSearch(s, name);
      result = finishSearch(s, name, argv, environ);
      error = errno;
      return std::nullopt;
    } catch (const Started& s) {
      return s.path;
    }
  }

  Recorder r;
  test::Swapped<ExecHooks> hooks{execHooks, {fakeExec, fakeSleep}};
  std::optional<std::string> oldPath;
};

TEST_F(Search, ComposesOneCandidatePerElementInOrder) {
  struct Case {
    const char* path;  // null: unset
    const char* name;
    std::vector<std::string> candidates;
  } cases[] = {
      {nullptr, "ls", {"./ls", "/bin/ls", "/usr/bin/ls", "/etc/ls"}},
      {"", "ls", {"ls"}},
      {"/a::/b", "ls", {"/a/ls", "ls", "/b/ls"}},
      {":/a:", "ls", {"ls", "/a/ls", "ls"}},
      {" /a :.", "ls", {" /a /ls", "./ls"}},
      {"/a:/b", "./prog", {"./prog"}},
      {"/a:/b", "sub/prog", {"sub/prog"}},
      {nullptr, "/usr/bin/prog", {"/usr/bin/prog"}},
      {nullptr, "", {"./", "/bin/", "/usr/bin/", "/etc/"}},
      {"", "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path ? c.path : "(unset)") + " / " + c.name);
    r = {};
    setPath(c.path);
    int result = 0, error = 0;
    EXPECT_FALSE(search(c.name, result, error));
    EXPECT_EQ(r.attempts, c.candidates);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ENOENT);
    // The vector goes on unchanged: entry 0 is the name as typed.
    for (const auto& v : r.vectors) EXPECT_EQ(v, (std::vector<std::string>{c.name, "-x"}));
  }
}

TEST_F(Search, ActsOnTheErrorNumberOfEachFailure) {
  struct Case {
    const char* what;
    std::map<std::string, std::vector<int>> outcomes;
    std::vector<std::string> attempts;
    std::optional<std::string> started;
    int result, error;  // when nothing started
  } cases[] = {
      {"permission denied, later runnable",
       {{"/a/p", {EACCES}}, {"/b/p", {0}}},
       {"/a/p", "/b/p"},
       "/b/p",
       0,
       0},
      {"permission denied alone outweighs the last error",
       {{"/a/p", {EACCES}}, {"/b/p", {ENOTDIR}}},
       {"/a/p", "/b/p", "/c/p"},
       {},
       -1,
       EACCES},
      {"the last failure's error stands",
       {{"/a/p", {ENOTDIR}}, {"/c/p", {ELOOP}}},
       {"/a/p", "/b/p", "/c/p"},
       {},
       -1,
       ELOOP},
      {"argument list too long stops", {{"/a/p", {E2BIG}}}, {"/a/p"}, {}, -1, E2BIG},
      {"out of memory stops", {{"/b/p", {ENOMEM}}}, {"/a/p", "/b/p"}, {}, -1, ENOMEM},
      // The fallback opens the file, which does not exist here.
      {"refused format stops even before a runnable file",
       {{"/a/p", {ENOEXEC}}, {"/b/p", {0}}},
       {"/a/p"},
       {},
       1,
       ENOENT},
      {"busy, then starts", {{"/a/p", {ETXTBSY, 0}}}, {"/a/p", "/a/p"}, "/a/p", 0, 0},
  };
  setPath("/a:/b:/c");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r = {};
    r.outcomes = c.outcomes;
    int result = 0, error = 0;
    EXPECT_EQ(search("p", result, error), c.started);
    EXPECT_EQ(r.attempts, c.attempts);
    if (!c.started) {
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(Search, BusyFailuresShareOneDelayCounter) {
  setPath("/a:/b");
  int result = 0, error = 0;

  // Two on one candidate and a third on the next: 2, 3, then 4 seconds.
  r.outcomes = {{"/a/p", {ETXTBSY, ETXTBSY, ENOENT}}, {"/b/p", {ETXTBSY, 0}}};
  EXPECT_EQ(search("p", result, error), "/b/p");
  EXPECT_EQ(r.sleeps, (std::vector<unsigned>{2, 3, 4}));
  EXPECT_EQ(r.attempts, (std::vector<std::string>{"/a/p", "/a/p", "/a/p", "/b/p", "/b/p"}));

  // The fifth busy failure ends the search; the counter began anew.
  r = {};
  r.outcomes = {{"/a/p", std::vector<int>(9, ETXTBSY)}};
  EXPECT_FALSE(search("p", result, error));
  EXPECT_EQ(r.sleeps, (std::vector<unsigned>{2, 3, 4, 5}));
  EXPECT_EQ(r.attempts.size(), 5U);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, ETXTBSY);
}

TEST_F(Search, TryingEachCandidateOnceStopsBeforeAnyWait) {
  // Where a search stops without waiting or reading, and what finishing it
  // does from there.
  struct Case {
    const char* what;
    std::map<std::string, std::vector<int>> outcomes;
    mavok::Search::Stop stop;
    std::vector<std::string> tried;  // by tryEach alone
    std::optional<std::string> started;
    std::vector<unsigned> sleeps;  // all of them, by finishing
  } cases[] = {
      {"busy, runnable once it is free",
       {{"/a/p", {EACCES}}, {"/b/p", {ETXTBSY, 0}}},
       mavok::Search::Stop::busy,
       {"/a/p", "/b/p"},
       "/b/p",
       {2}},
      {"busy, then gone: on to the next",
       {{"/a/p", {ETXTBSY, ENOENT}}, {"/b/p", {0}}},
       mavok::Search::Stop::busy,
       {"/a/p"},
       "/b/p",
       {2}},
      {"refused format", {{"/a/p", {ENOEXEC}}}, mavok::Search::Stop::noFormat, {"/a/p"}, {}, {}},
      {"nothing anywhere", {}, mavok::Search::Stop::failed, {"/a/p", "/b/p"}, {}, {}},
  };
  setPath("/a:/b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r = {};
    r.outcomes = c.outcomes;
    char* argv[] = {const_cast<char*>("p"), nullptr};
    mavok::Search s;
    beginSearch(s, "p");
    tryEach(s, "p", argv, environ);
    EXPECT_EQ(s.stop, c.stop);
    EXPECT_EQ(r.attempts, c.tried);
    EXPECT_TRUE(r.sleeps.empty());
    std::optional<std::string> started;
    try {
      finishSearch(s, "p", argv, environ);
    } catch (const Started& st) {
      started = st.path;
    }
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(r.sleeps, c.sleeps);
  }
}

TEST_F(Search, SkipsACandidateThatDoesNotFitAndNeverCutsOne) {
  const std::string fits(kCandidateMax - 3, 'd');  // "ddd…/ls" is 255 bytes
  const std::string over = fits + "d";
  int result = 0, error = 0;

  setPath((over + ":" + fits + ":/b").c_str());
  EXPECT_FALSE(search("ls", result, error));
  EXPECT_EQ(r.attempts, (std::vector<std::string>{fits + "/ls", "/b/ls"}));

  r = {};
  setPath(("/b:" + over).c_str());
  EXPECT_FALSE(search("ls", result, error));
  EXPECT_EQ(r.attempts, (std::vector<std::string>{"/b/ls"}));
  EXPECT_EQ(error, ENAMETOOLONG);

  // A name with '/' that is too long on its own.
  r = {};
  EXPECT_FALSE(search(("/" + over + "/ls").c_str(), result, error));
  EXPECT_TRUE(r.attempts.empty());
  EXPECT_EQ(error, ENAMETOOLONG);
}

// The bound counts characters, as the line does: a name of letters takes
// as much of it as an ASCII one of as many characters, whatever its bytes.
TEST(NextPath, CountsALetterOfSeveralBytesOnce) {
  test::Swapped<msg::Charset> cs(msg::charset, msg::Charset::kUtf8);
  std::string name;
  for (int i = 0; i < 120; ++i) name += "\xd0\xbf";  // "п", 240 bytes
  Candidate c;
  const std::string fits(kCandidateMax - 121, 'd');  // 134 + "/" + 120 characters
  nextpath(fits.c_str(), name.c_str(), c);
  EXPECT_FALSE(c.tooLong);
  EXPECT_EQ(c.text, fits + "/" + name);
  const std::string over = fits + "d";
  nextpath(over.c_str(), name.c_str(), c);
  EXPECT_TRUE(c.tooLong);
  EXPECT_STREQ(c.text, "");
  // Under KOI8-R those bytes are no letters: each counts.
  msg::charset = msg::Charset::kKoi8r;
  nextpath(fits.c_str(), name.c_str(), c);
  EXPECT_TRUE(c.tooLong);
}

TEST(NextPath, ReturnsThePositionAfterEachColon) {
  const char* list = "/a::";
  Candidate c;
  const char* p = nextpath(list, "x", c);
  EXPECT_STREQ(c.text, "/a/x");
  ASSERT_EQ(p, list + 3);
  p = nextpath(p, "x", c);
  EXPECT_STREQ(c.text, "x");
  ASSERT_EQ(p, list + 4);  // the trailing ':' yields one more element
  EXPECT_EQ(nextpath(p, "x", c), nullptr);
  EXPECT_STREQ(c.text, "x");
  EXPECT_FALSE(c.tooLong);
}

// scriptExec with the execute call recorded: what it makes of first lines.
class Script : public Search {
 protected:
  test::TempDir dir;
};

TEST_F(Script, RunsTheInterpreterNamedOnTheFirstLineTakenWhole) {
  // As much of a line as is kept, and one byte more.
  const std::string full(kInterpreterMax, 'x'), over = full + "y";
  struct Case {
    std::string content;
    std::optional<std::string> interpreter;  // none: nothing executed
  } cases[] = {
      {"#!/bin/sh\necho hi\n", "/bin/sh"},
      {"#!/bin/sh", "/bin/sh"},
      {"#! /bin/sh\n", " /bin/sh"},
      {"#!/bin/sh -e\n", "/bin/sh -e"},
      {"#!/bin/sh\r\n", "/bin/sh\r"},
      // A whole line that fills what is kept, whatever ends it.
      {"#!" + full, full},
      {"#!" + full + "\n", full},
      {"#!" + full + "\necho hi\n", full},
      // Nothing cut is ever executed.
      {"#!" + over, std::nullopt},
      {"#!" + over + "\n", std::nullopt},
      {"#!" + full + " -e\n", std::nullopt},
      {"#!\n", ""},
      {"#!", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"!#/bin/sh\n", std::nullopt},
      {"echo hi\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    r = {};
    const std::string path = dir.write("s", c.content, 0755);
    char* argv[] = {const_cast<char*>("s"), const_cast<char*>("a"), const_cast<char*>("b c"),
                    nullptr};
    errno = 0;
    scriptExec(path.c_str(), argv, environ);
    const int error = errno;
    if (!c.interpreter) {
      EXPECT_TRUE(r.attempts.empty());
      EXPECT_EQ(error, ENOEXEC);
      continue;
    }
    ASSERT_EQ(r.attempts.size(), 1U);
    EXPECT_EQ(r.attempts[0], *c.interpreter);
    EXPECT_EQ(r.vectors[0], (std::vector<std::string>{"Shellscript", path, "a", "b c"}));
    EXPECT_EQ(error, ENOENT) << "the interpreter's own execute error is left";
  }

  r = {};
  char* argv[] = {const_cast<char*>("gone"), nullptr};
  scriptExec((dir.path() + "/gone").c_str(), argv, environ);
  EXPECT_EQ(errno, ENOENT) << "the open error is left";
  EXPECT_TRUE(r.attempts.empty());
}

TEST_F(Script, PassesEveryArgumentTheParserCanCollect) {
  const std::string path = dir.write("s", "#!/bin/sh\n", 0755);
  std::vector<std::string> words;
  words.reserve(kArgSlots - 1);
  for (int i = 0; i < kArgSlots - 1; ++i) words.push_back("w" + std::to_string(i));
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  scriptExec(path.c_str(), argv.data(), environ);
  ASSERT_EQ(r.vectors.size(), 1U);
  std::vector<std::string> expected{"Shellscript", path};
  expected.insert(expected.end(), words.begin() + 1, words.end());
  EXPECT_EQ(r.vectors[0], expected);
}

// The real execute call, in a child: the interpreter receives "Shellscript",
// the script's path and the command's arguments.
TEST(ScriptExec, StartsTheInterpreterWithItsVector) {
  test::TempDir dir;
  const std::string path = dir.write("s", std::string("#!") + MAVOK_PROBE + "\n", 0755);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    char* argv[] = {const_cast<char*>("s"), const_cast<char*>("a"), const_cast<char*>("b c"),
                    nullptr};
    scriptExec(path.c_str(), argv, environ);
    ::_exit(99);
  }
  ::close(out[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_EQ(got, "argv:Shellscript|" + path + "|a|b c\n");
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

}  // namespace
}  // namespace mavok
