// Thousands of mixed lines in one session, each checked against a model of
// what it prints; afterwards the shell holds what it held after its first
// lines: the same descriptors, no children, no more memory.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/messages.hpp"
#include "support/proc.hpp"
#include "support/pty_shell.hpp"

namespace mavok {
namespace {

using test::PtyShell;
namespace proc = test::proc;

// The shell variables in table order, removal moving the last into the gap.
class Table {
 public:
  explicit Table(const std::string& home)
      : vars_{{"home", home}, {"path", ".:/bin:/sbin:/usr/bin:/usr/sbin"}, {"status", "0"}} {}
  void set(const std::string& name, const std::string& value) {
    for (auto& v : vars_)
      if (v.first == name) {
        v.second = value;
        return;
      }
    vars_.emplace_back(name, value);
  }
  void unset(const std::string& name) {
    for (auto& v : vars_)
      if (v.first == name) {
        v = std::move(vars_.back());
        vars_.pop_back();
        return;
      }
  }
  std::string get(const std::string& name) const {
    for (const auto& v : vars_)
      if (v.first == name) return v.second;
    return {};
  }
  std::string listing() const {
    std::string s;
    for (const auto& [n, v] : vars_) s += n + "=" + v + "\n";
    return s;
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

struct Line {
  std::string text;
  std::string prints;  // standard output and error as they meet on the terminal
};

// The next line of the mix and what it must print.
class Mix {
 public:
  Mix(const std::string& dir, const std::string& home) : dir_(dir), table_(home) {}

  Line next() {
    const int n = pick(1000);
    const std::string var = "v" + std::to_string(pick(8));
    const std::string parseError = "mavok: parse error\n";
    switch (pick(14)) {
      case 0: return {"echo w" + std::to_string(n) + "   x", "w" + std::to_string(n) + " x\n"};
      case 1: {
        const int a = pick(100), b = pick(100), c = pick(100);
        return {"echo { " + std::to_string(a) + " * ( " + std::to_string(b) + " - " +
                    std::to_string(c) + " ) }",
                number(a * (static_cast<double>(b) - c)) + "\n"};
      }
      case 2:
        table_.set(var, "x" + std::to_string(n));
        return {"set " + var + " = x" + std::to_string(n), ""};
      case 3:
        return {"echo $" + var + " $(" + var + ")y",
                table_.get(var) + " " + table_.get(var) + "y\n"};
      case 4: table_.unset(var); return {"unset " + var, ""};
      case 5: table_.set("status", "0"); return {"/bin/true", ""};
      case 6: table_.set("status", "1"); return {"false", ""};
      case 7: return {"/bin/true &", ""};
      case 8: return {"echo $status", table_.get("status") + "\n"};
      case 9: return {"echo a }", "a\n" + parseError};
      case 10: return {pick(2) ? "set a b" : "& x", parseError};
      case 11: return {"pwd", dir_ + "\n"};
      case 12: {
        // A line with an unknown character runs nothing and leaves status.
        const auto& m = msg::kUnknownChar;
        const char c = pick(2) ? '[' : ']';
        return {c == '[' ? "echo a[b" : "false ]",
                std::string(m.head()) + c + std::string(m.tail())};
      }
      default: return {"set", table_.listing()};
    }
  }

 private:
  static std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng_); }
  std::mt19937 rng_{20240611};
  std::string dir_;
  Table table_;
};

TEST(Soak, ThousandsOfMixedLinesLeaveTheShellAsItWasAfterItsFirstLines) {
  constexpr int kWarmUp = 200, kLines = 5000, kSamples = 4;
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  PtyShell sh;
  Mix mix(sh.dir(), pw->pw_dir);
  sh.waitPrompt();

  std::map<int, std::string> fdsAfterWarmUp;
  std::vector<long> rss;
  for (int i = 0; i < kLines; ++i) {
    const Line line = mix.next();
    const std::string got = sh.result(line.text);
    ASSERT_EQ(got, line.prints) << "line " << i << ": " << line.text;
    if (i + 1 == kWarmUp) {
      // Descriptors kept for the session are made by the first lines that
      // need them; the background programs of the warm-up have ended.
      ASSERT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }));
      fdsAfterWarmUp = proc::fds(sh.pid());
      rss.push_back(proc::statusKb(sh.pid(), "VmRSS"));
    }
    if (i > kWarmUp && (i + 1 - kWarmUp) % ((kLines - kWarmUp) / kSamples) == 0)
      rss.push_back(proc::statusKb(sh.pid(), "VmRSS"));
  }

  EXPECT_TRUE(proc::eventually([&] { return proc::children(sh.pid()).empty(); }))
      << proc::children(sh.pid()).size() << " children left";
  EXPECT_EQ(proc::fds(sh.pid()), fdsAfterWarmUp);
#ifndef __SANITIZE_ADDRESS__
  // A page or two of heap may come and go; growth with the lines may not.
  // (The address sanitizer holds freed memory back, so it grows there; its
  // leak check at the shell's end stands in.)
  for (std::size_t i = 1; i < rss.size(); ++i)
    EXPECT_LE(rss[i], rss[0] + 8) << "resident kB after each quarter: "
                                  << ::testing::PrintToString(rss);
#endif
  sh.type("exit\n");
  const int st = sh.waitExit();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
}  // namespace mavok
