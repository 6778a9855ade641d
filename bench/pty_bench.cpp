// Times mavok against dash and bash the way a user meets them: each shell runs
// in a pseudo-terminal, and every line is typed in one write after the prompt
// has appeared, then timed until the next prompt. The shells take turns in
// every round (round-robin, with the order rotated per round), so whatever
// else the machine is doing hits all of them alike. The floor (floor.c) only
// starts: its start-up and its memory at the prompt are the least a shell's
// can be.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/mavok_pty_bench [--quick] [--rounds N] [--lines N] [MAVOK]
//
// See --help and the README's "Benchmarks" section for what each figure means.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/escape.hpp"
#include "support/line_runner.hpp"
#include "support/proc.hpp"
#include "support/pty.hpp"
#include "support/temp_dir.hpp"

namespace {

using mavok::test::Clock;

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

constexpr int kTimeoutMs = 20000;
// Lines (and launches, and `set` listings) a contender runs before the next
// one takes its turn.
constexpr int kLineBatch = 10;
constexpr int kSetBatch = 2;

struct Options {
  std::string mavok = MAVOK_BINARY;
  std::vector<std::string> shells = {"mavok", "dash", "bash", "floor"};
  int rounds = 11;
  int lines = 200;    // lines per measurement of one kind
  int setLines = 40;  // `set` listings per measurement
  int starts = 20;    // start-ups per shell per round
  int variables = 1000;
  int memLines = 5000;
  int launches = 300;  // launches per round for the floor
};

struct Shell {
  std::string name;
  std::vector<std::string> argv;
  bool mavokSyntax = false;  // `set NAME = VALUE` instead of NAME=VALUE
  bool startOnly = false;    // the floor: it starts and waits for a key, and runs no line

  std::string assignment(int i) const {
    char name[16];
    std::snprintf(name, sizeof name, "v%03d", i);
    return mavokSyntax ? std::string("set ") + name + " = x" : std::string(name) + "=x";
  }
};

// The environment every shell starts in: nothing of the caller's. dash and
// bash expand PS1, so their prompt reads "$$ " like mavok's while neither PS1
// nor any other variable in their `set` listing holds that text.
class Stage {
 public:
  Stage()
      : home_(dir_.mkdir("home")),
        env_{"HOME=" + home_, "PATH=/usr/bin:/bin", "TERM=xterm", "Q=$", "PS1=${Q}${Q} "} {
    for (auto& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  const std::vector<std::string>& env() const { return env_; }
  char* const* envp() const { return envp_.data(); }
  const std::string& dir() const { return dir_.path(); }

 private:
  mavok::test::TempDir dir_;
  std::string home_;
  std::vector<std::string> env_;
  std::vector<char*> envp_;
};

// The core every shell runs on, and the benchmark on another: the shells
// take turns, so they meet the same core, and none shares one with the
// driver that types to it. -1: not pinned (fewer than two cores allowed).
int shellCore = -1;

void pinCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int cores[2] = {-1, -1};
  for (int c = 0, found = 0; c < CPU_SETSIZE && found < 2; ++c)
    if (CPU_ISSET(c, &allowed)) cores[found++] = c;
  if (cores[1] < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cores[0], &one);
  if (::sched_setaffinity(0, sizeof one, &one) == 0) shellCore = cores[1];
}

void pinShell() {
  if (shellCore < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(shellCore, &one);
  ::sched_setaffinity(0, sizeof one, &one);
}

// One shell on its own pseudo-terminal, killed when this goes.
class Session {
 public:
  Session(const Shell& shell, const Stage& stage)
      : name_(shell.name),
        pty_({.argv = shell.argv,
              .env = stage.env(),
              .cwd = stage.dir(),
              .mapOutput = true,
              .splitStderr = false,
              .inChild = pinShell}),
        lines_(pty_) {}

  // The first prompt, wherever it stands in what the shell wrote.
  void waitFirstPrompt() { check(lines_.firstPrompt(mavok::test::in(kTimeoutMs))); }

  // Types the line and Enter in one write and waits for the prompt that
  // follows the line's output. Returns that output: what the shell wrote
  // after the echo of the line, up to the prompt.
  std::string_view line(std::string_view text) {
    pty_.output().clear();
    return lines_.said(check(lines_.line(text, mavok::test::in(kTimeoutMs))));
  }

  // What the shell wrote for the last line: the echo of its keys or the
  // editor's repaints, its output and the prompt.
  std::size_t written() const { return pty_.output().size(); }

  // Memory written by this process alone, in kB, with the page cache
  // written back first.
  long privateDirtyKb() const {
    const long kb = mavok::test::proc::privateDirtyKb(pty_.pid());
    if (kb < 0) throw std::runtime_error(name_ + ": no Private_Dirty");
    return kb;
  }

  // The processor time the shell itself has used so far, in microseconds:
  // not its children's.
  double cpuMicros() const {
    clockid_t clock{};
    timespec t{};
    if (::clock_getcpuclockid(pty_.pid(), &clock) != 0 || ::clock_gettime(clock, &t) != 0)
      throw std::runtime_error(name_ + ": no processor time");
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  }

  // Resident memory in kB, as the kernel counts it now.
  long rssKb() const {
    const long kb = mavok::test::proc::statusKb(pty_.pid(), "VmRSS");
    if (kb < 0) throw std::runtime_error(name_ + ": no VmRSS");
    return kb;
  }

 private:
  mavok::test::Answer check(const mavok::test::Answer& a) const {
    if (a.ok) return a;
    const std::string_view seen = pty_.output();
    const std::string_view tail =
        seen.substr(seen.size() - std::min<std::size_t>(seen.size(), 400));
    throw std::runtime_error(name_ + ": no prompt within " + std::to_string(kTimeoutMs / 1000) +
                             " s, or it ended; it wrote: \"" + mavok::test::escaped(tail) + "\"");
  }

  std::string name_;
  mavok::test::Pty pty_;
  mavok::test::LineRunner lines_;
};

// A program launch with nothing else around it: the lowest a line that runs
// a program can cost on this machine.
pid_t startTrue(bool viaVfork, char* const* argv, char* const* envp) {
  pid_t pid = viaVfork ? ::vfork() : ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  return pid;
}

void launchTrue(bool viaVfork, char* const* envp) {
  char path[] = "/bin/true";
  char* argv[] = {path, nullptr};
  pid_t pid = startTrue(viaVfork, argv, envp);
  if (pid < 0) throw std::runtime_error("fork failed");
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Runs `step(i)` `count` times for each of `n` contenders, taking turns every
// `batch` steps, so that a disturbance lasting longer than a few steps hits
// all of them. Returns the microseconds each one took in all.
template <typename Step>
std::vector<double> inTurns(std::size_t n, int count, int batch, Step step) {
  std::vector<double> took(n, 0.0);
  for (int done = 0; done < count; done += batch) {
    int now = std::min(batch, count - done);
    for (std::size_t i = 0; i < n; ++i) {
      auto t0 = Clock::now();
      for (int j = 0; j < now; ++j) step(i);
      took[i] += microsSince(t0);
    }
  }
  return took;
}

// The samples of one figure: one per round for every shell.
struct Figure {
  std::string label;
  std::string unit;
  std::map<std::string, std::vector<double>> samples;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string cell(const std::vector<double>& v) {
  if (v.empty()) return "-";
  char text[64];
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  if (v.size() == 1) std::snprintf(text, sizeof text, "%.0f", v[0]);
  else std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", median(v), *lo, *hi);
  return text;
}

// The median over rounds of the shell's figure divided by another's (dash's,
// the floor's) in the same round: noise that hits one round hits both.
std::string ratio(const std::vector<double>& shell, const std::vector<double>& base) {
  if (shell.empty() || shell.size() != base.size()) return "-";
  std::vector<double> r;
  for (std::size_t i = 0; i < shell.size(); ++i) r.push_back(shell[i] / base[i]);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", median(r));
  return text;
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: mavok_pty_bench [options] [MAVOK]\n"
               "  MAVOK            the mavok binary (default: the one built with this)\n"
               "  --rounds N       rounds; medians are taken over them (default 11)\n"
               "  --lines N        lines per measurement of one kind of line (200)\n"
               "  --set-lines N    `set` listings per measurement (40)\n"
               "  --starts N       start-ups per shell per round (20)\n"
               "  --variables N    variables set before the `set` listing (1000)\n"
               "  --mem-lines N    lines typed before the second memory reading (5000)\n"
               "  --launches N     launches per round for the floor (300)\n"
               "  --shells LIST    comma-separated, of mavok,dash,bash,floor (all four;\n"
               "                   floor, bench/floor.c, only starts);\n"
               "                   NAME=PATH adds another mavok binary, as for\n"
               "                   mavok,old=/path/to/older/mavok,dash\n"
               "  --quick          3 rounds of a few lines each: a quick look, not figures\n");
}

Options parse(int argc, char** argv) {
  Options o;
  auto number = [&](int& i) {
    if (i + 1 >= argc) {
      usage(stderr);
      std::exit(2);
    }
    char* end = nullptr;
    long v = std::strtol(argv[++i], &end, 10);
    if (*end || v < 1 || v > 1000000) {
      std::fprintf(stderr, "mavok_pty_bench: not a count: %s\n", argv[i]);
      std::exit(2);
    }
    return static_cast<int>(v);
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--rounds") {
      o.rounds = number(i);
    } else if (a == "--lines") {
      o.lines = number(i);
    } else if (a == "--set-lines") {
      o.setLines = number(i);
    } else if (a == "--starts") {
      o.starts = number(i);
    } else if (a == "--variables") {
      o.variables = std::min(number(i), 1000);
    } else if (a == "--mem-lines") {
      o.memLines = number(i);
    } else if (a == "--launches") {
      o.launches = number(i);
    } else if (a == "--quick") {
      o.rounds = 3;
      o.lines = 20;
      o.setLines = 3;
      o.starts = 3;
      o.memLines = 500;
      o.launches = 50;
    } else if (a == "--shells" && i + 1 < argc) {
      o.shells.clear();
      std::string_view list = argv[++i];
      while (!list.empty()) {
        auto comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        auto eq = name.find('=');
        bool known = name == "mavok" || name == "dash" || name == "bash" || name == "floor";
        if (!known && (eq == 0 || eq == std::string_view::npos || eq + 1 == name.size() ||
                       name.substr(0, eq) == "dash" || name.substr(0, eq) == "floor")) {
          std::fprintf(stderr, "mavok_pty_bench: unknown shell: %.*s\n",
                       static_cast<int>(name.size()), name.data());
          std::exit(2);
        }
        o.shells.emplace_back(name);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      }
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (!a.empty() && a[0] != '-') {
      o.mavok = std::string(a);
    } else {
      usage(stderr);
      std::exit(2);
    }
  }
  if (o.shells.empty()) {
    usage(stderr);
    std::exit(2);
  }
  return o;
}

// The kinds of line timed in every round, in this order.
struct LineKind {
  std::string label;
  std::string text;
  std::string expect;     // a part of the output that shows the line ran
  bool shellCpu = false;  // the shell's own processor time is a figure too
  // A line that takes long runs this share of --lines, in smaller batches,
  // and stays out of the long session of the memory figure.
  int share = 1;
  bool countsBytes = false;  // the bytes the shell writes for it are a figure too
};

// The paste is the longest line the shell takes.
std::vector<LineKind> lineKinds() {
  std::string word(122, 'w');
  return {
      {"/bin/true", "/bin/true", "", true},
      {"echo x", "echo x", "x"},
      {"/bin/true &", "/bin/true &", ""},
      {"127-char line pasted", "echo " + word, word, false, 1, true},
      {"3-stage pipeline, 10 MB", "head -c 10485760 /dev/zero | cat | wc -c", "10485760", false,
       20},
  };
}

// The shells named on the command line.
std::vector<Shell> contenders(const Options& opt) {
  std::vector<Shell> shells;
  for (const auto& name : opt.shells) {
    if (auto eq = name.find('='); eq != std::string::npos)
      shells.push_back({name.substr(0, eq), {name.substr(eq + 1)}, true});
    if (name == "mavok") shells.push_back({"mavok", {opt.mavok}, true});
    if (name == "dash") shells.push_back({"dash", {"/usr/bin/dash", "-i"}, false});
    if (name == "bash")
      shells.push_back({"bash", {"/usr/bin/bash", "--norc", "--noprofile", "-i"}, false});
    if (name == "floor") shells.push_back({"floor", {FLOOR_BINARY}, false, true});
  }
  for (std::size_t i = 0; i < shells.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (shells[i].name == shells[j].name) {
        std::fprintf(stderr, "mavok_pty_bench: %s named twice\n", shells[i].name.c_str());
        std::exit(2);
      }
  for (const auto& s : shells)
    if (::access(s.argv[0].c_str(), X_OK) != 0) throw std::runtime_error("cannot run " + s.argv[0]);
  return shells;
}

// Every figure, filled round by round.
struct Figures {
  std::vector<LineKind> kinds = lineKinds();
  std::vector<Figure> lines;
  std::vector<Figure> bytes;  // beside `lines`; empty where a kind counts none
  Figure shellCpu, listing, startup, rssPrompt, dirtyPrompt, rssAfter;
  std::vector<double> floorVfork, floorFork;

  explicit Figures(const Options& opt)
      : shellCpu{"/bin/true, the shell's CPU", "us/line", {}},
        listing{"set, " + std::to_string(opt.variables) + " variables", "us/line", {}},
        startup{"start-up to first prompt", "us", {}},
        rssPrompt{"RSS at first prompt", "kB", {}},
        dirtyPrompt{"private dirty at first prompt", "kB", {}},
        rssAfter{"RSS after " + std::to_string(opt.memLines) + " lines", "kB", {}} {
    for (const auto& k : kinds) {
      lines.push_back({k.label, "us/line", {}});
      bytes.push_back({"bytes written, " + k.label, "B/line", {}});
    }
  }
};

// Start-ups to the first prompt, and the memory at that prompt, of every
// contender.
void measureStartups(const Options& opt, const Stage& stage, const std::vector<const Shell*>& order,
                     Figures& f) {
  std::map<std::string, double> startSum;
  std::map<std::string, std::vector<double>> rss, dirty;
  for (int i = 0; i < opt.starts; ++i)
    for (const Shell* s : order) {
      auto t0 = Clock::now();
      Session session(*s, stage);
      session.waitFirstPrompt();
      startSum[s->name] += microsSince(t0);
      rss[s->name].push_back(static_cast<double>(session.rssKb()));
      dirty[s->name].push_back(static_cast<double>(session.privateDirtyKb()));
    }
  for (const Shell* s : order) {
    f.startup.samples[s->name].push_back(startSum[s->name] / opt.starts);
    f.rssPrompt.samples[s->name].push_back(median(rss[s->name]));
    f.dirtyPrompt.samples[s->name].push_back(median(dirty[s->name]));
  }
}

// Each kind of line, then the `set` listing, in one session per shell that
// runs lines.
void measureLines(const Options& opt, const Stage& stage, const std::vector<const Shell*>& order,
                  Figures& f) {
  const std::size_t n = order.size();
  std::vector<std::unique_ptr<Session>> sessions(n);
  for (std::size_t i = 0; i < n; ++i) {
    sessions[i] = std::make_unique<Session>(*order[i], stage);
    sessions[i]->waitFirstPrompt();
  }
  for (std::size_t k = 0; k < f.kinds.size(); ++k) {
    const LineKind& kind = f.kinds[k];
    // A few untimed lines first; the first also shows the line works.
    for (std::size_t i = 0; i < n; ++i)
      for (int w = 0; w < 3; ++w)
        if (sessions[i]->line(kind.text).find(kind.expect) == std::string_view::npos)
          throw std::runtime_error(order[i]->name + ": \"" + kind.text +
                                   "\" did not print what it should");
    const int count = std::max(1, opt.lines / kind.share);
    std::vector<double> cpuBefore(n);
    for (std::size_t i = 0; i < n; ++i) cpuBefore[i] = sessions[i]->cpuMicros();
    auto took = inTurns(n, count, std::max(1, kLineBatch / kind.share),
                        [&](std::size_t i) { sessions[i]->line(kind.text); });
    for (std::size_t i = 0; i < n; ++i) {
      f.lines[k].samples[order[i]->name].push_back(took[i] / count);
      if (kind.shellCpu)
        f.shellCpu.samples[order[i]->name].push_back((sessions[i]->cpuMicros() - cpuBefore[i]) /
                                                     count);
    }
    if (kind.countsBytes)
      for (std::size_t i = 0; i < n; ++i) {
        sessions[i]->line(kind.text);
        f.bytes[k].samples[order[i]->name].push_back(static_cast<double>(sessions[i]->written()));
      }
  }
  for (std::size_t i = 0; i < n; ++i) {
    Session& s = *sessions[i];
    for (int v = 0; v < opt.variables; ++v) s.line(order[i]->assignment(v));
    std::string last = order[i]->assignment(opt.variables - 1);
    std::string lastShown = last.substr(last.find('v'), 4);
    if (s.line("set").find(lastShown + "=") == std::string_view::npos)
      throw std::runtime_error(order[i]->name + ": `set` does not list " + lastShown);
  }
  auto took = inTurns(n, opt.setLines, kSetBatch, [&](std::size_t i) { sessions[i]->line("set"); });
  for (std::size_t i = 0; i < n; ++i)
    f.listing.samples[order[i]->name].push_back(took[i] / opt.setLines);
}

// Memory after a long session: the timed kinds of line in turn, the shells
// taking turns every hundred lines.
void measureMemory(const Options& opt, const Stage& stage, const std::vector<const Shell*>& shells,
                   Figures& f) {
  std::vector<std::unique_ptr<Session>> sessions;
  for (const Shell* s : shells) {
    sessions.push_back(std::make_unique<Session>(*s, stage));
    sessions.back()->waitFirstPrompt();
  }
  std::vector<const LineKind*> light;
  for (const LineKind& k : f.kinds)
    if (k.share == 1) light.push_back(&k);
  for (int done = 0; done < opt.memLines; done += 100)
    for (auto& s : sessions)
      for (int l = done; l < std::min(done + 100, opt.memLines); ++l)
        s->line(light[static_cast<std::size_t>(l) % light.size()]->text);
  for (std::size_t i = 0; i < shells.size(); ++i)
    f.rssAfter.samples[shells[i]->name].push_back(static_cast<double>(sessions[i]->rssKb()));
}

void printTable(const Options& opt, const std::vector<Shell>& shells, const Figures& f) {
  std::vector<const Figure*> all;
  for (const auto& l : f.lines) all.push_back(&l);
  for (const auto& b : f.bytes)
    if (!b.samples.empty()) all.push_back(&b);
  for (const Figure* other :
       {&f.shellCpu, &f.listing, &f.startup, &f.rssPrompt, &f.dirtyPrompt, &f.rssAfter})
    all.push_back(other);

  // Ratios against dash, and against the floor where it ran.
  std::vector<std::string> bases;
  for (const char* base : {"dash", "floor"})
    if (std::any_of(shells.begin(), shells.end(), [&](const Shell& s) { return s.name == base; }))
      bases.emplace_back(base);
  auto ratioWidth = [](const Shell& s, const std::string& base) {
    return std::max(10, static_cast<int>((s.name + base).size()) + 2);
  };
  std::printf(
      "\nmedian (min-max) over %d rounds; ratio: median over rounds of shell / dash (or floor)\n\n",
      opt.rounds);
  std::printf("%-36s %-8s", "", "unit");
  for (const auto& s : shells) std::printf(" %-22s", s.name.c_str());
  for (const auto& base : bases)
    for (const auto& s : shells)
      if (s.name != base) std::printf(" %*s", ratioWidth(s, base), (s.name + "/" + base).c_str());
  std::printf("\n");
  for (const Figure* fig : all) {
    std::printf("%-36s %-8s", fig->label.c_str(), fig->unit.c_str());
    for (const auto& s : shells) {
      auto it = fig->samples.find(s.name);
      std::printf(" %-22s", it == fig->samples.end() ? "-" : cell(it->second).c_str());
    }
    auto samples = [&](const std::string& name) {
      auto it = fig->samples.find(name);
      return it == fig->samples.end() ? std::vector<double>{} : it->second;
    };
    for (const auto& base : bases)
      for (const auto& s : shells)
        if (s.name != base)
          std::printf(" %*s", ratioWidth(s, base), ratio(samples(s.name), samples(base)).c_str());
    std::printf("\n");
  }
  std::printf(
      "\nlaunch floor, /bin/true without a terminal: vfork+execve %s us, "
      "fork+execve %s us\n",
      cell(f.floorVfork).c_str(), cell(f.floorFork).c_str());
}

int run(const Options& opt) {
  pinCores();
  Stage stage;
  const std::vector<Shell> shells = contenders(opt);
  Figures f(opt);

  for (const auto& s : shells)
    if (s.mavokSyntax) std::printf("%s: %s\n", s.name.c_str(), s.argv[0].c_str());
  std::printf("%d rounds; per round: %d start-ups, %d lines of each kind, %d `set` listings\n",
              opt.rounds, opt.starts, opt.lines, opt.setLines);
  if (shellCore >= 0) std::printf("the shells on core %d, this on another\n", shellCore);
  std::fflush(stdout);

  const std::size_t n = shells.size();
  std::vector<const Shell*> lineShells;
  for (const auto& s : shells)
    if (!s.startOnly) lineShells.push_back(&s);
  for (int round = 0; round < opt.rounds; ++round) {
    std::vector<const Shell*> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(&shells[(i + round) % n]);
    measureStartups(opt, stage, order, f);
    std::erase_if(order, [](const Shell* s) { return s->startOnly; });
    measureLines(opt, stage, order, f);
    auto floor = inTurns(2, opt.launches, kLineBatch,
                         [&](std::size_t viaFork) { launchTrue(viaFork == 0, stage.envp()); });
    f.floorVfork.push_back(floor[0] / opt.launches);
    f.floorFork.push_back(floor[1] / opt.launches);
    std::fprintf(stderr, "round %d of %d done\n", round + 1, opt.rounds);
  }
  measureMemory(opt, stage, lineShells, f);
  printTable(opt, shells, f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A shell that ends early must not take the benchmark with it.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mavok_pty_bench: %s\n", e.what());
    return 1;
  }
}
