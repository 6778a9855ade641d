// What a Tab in command position costs: the editor asked to complete an
// empty first word and the word "l", with the shell's own sources of names.
//   Tab/<path>_<word>_first     the names of no directory read yet
//   Tab/<path>_<word>_repeated  every directory's names kept from before
//   Stat/<path>                 one stat of each directory alone: what a
//                               repeated Tab cannot do without
// <path> is debian (PATH as a Debian system sets it for root) or dirs200
// (200 directories of 20 programs each, made for the run); <word> is empty
// or l.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/mavok_complete_bench [--benchmark_filter=REGEX ...]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/limits.hpp"
#include "editor/line.hpp"
#include "session/names.hpp"

namespace {

constexpr const char* kDebianPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// 200 directories, each with 20 programs, 2 of them beginning with "l";
// their times set back, as a system's directories are.
class ManyDirs {
 public:
  ManyDirs() {
    char templ[] = "/tmp/mavok-bench-XXXXXX";
    root_ = ::mkdtemp(templ);
    for (int d = 0; d < 200; ++d) {
      const std::string dir = root_ + "/d" + std::to_string(d);
      std::filesystem::create_directory(dir);
      for (int f = 0; f < 20; ++f) {
        std::string file = dir;
        file += f < 2 ? "/l" : "/p";
        file += std::to_string(d);
        file += 'x';
        file += std::to_string(f);
        std::ofstream(file) << "";
        ::chmod(file.c_str(), 0755);
      }
      const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
      ::utimensat(AT_FDCWD, dir.c_str(), old, 0);
      path_ += (d ? ":" : "") + dir;
    }
  }
  ~ManyDirs() { std::filesystem::remove_all(root_); }
  const std::string& path() const { return path_; }

 private:
  std::string root_;
  std::string path_;
};

const std::string& pathOf(int which) {
  static const std::string debian = kDebianPath;
  static const ManyDirs many;
  return which == 0 ? debian : many.path();
}

// One Tab on a fresh line holding `word`.
void tab(mavok::LineEditor& ed, const char* word) {
  ed.begin(mavok::kDefaultColumns);
  for (const char* c = word; *c; ++c) ed.key(static_cast<unsigned char>(*c));
  benchmark::DoNotOptimize(ed.key('\t'));
  ed.out.clear();
}

void Tab(benchmark::State& state, int path, const char* word, bool repeated) {
  ::setenv("PATH", pathOf(path).c_str(), 1);
  auto names = std::make_unique<mavok::ShellNames>();
  mavok::LineEditor ed;
  ed.completeFrom(names.get());
  if (repeated) tab(ed, word);
  for (auto _ : state) {
    if (!repeated) {
      state.PauseTiming();
      names = std::make_unique<mavok::ShellNames>();
      ed.completeFrom(names.get());
      state.ResumeTiming();
    }
    tab(ed, word);
  }
  state.counters["names"] = static_cast<double>(ed.namesFound());
}

void Stat(benchmark::State& state, int path) {
  std::vector<std::string> dirs;
  const std::string& list = pathOf(path);
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    dirs.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  for (auto _ : state)
    for (const std::string& d : dirs) {
      struct stat st;
      benchmark::DoNotOptimize(::stat(d.c_str(), &st));
    }
}

BENCHMARK_CAPTURE(Tab, debian_empty_first, 0, "", false);
BENCHMARK_CAPTURE(Tab, debian_empty_repeated, 0, "", true);
BENCHMARK_CAPTURE(Tab, debian_l_first, 0, "l", false);
BENCHMARK_CAPTURE(Tab, debian_l_repeated, 0, "l", true);
BENCHMARK_CAPTURE(Stat, debian, 0);
BENCHMARK_CAPTURE(Tab, dirs200_empty_first, 1, "", false);
BENCHMARK_CAPTURE(Tab, dirs200_empty_repeated, 1, "", true);
BENCHMARK_CAPTURE(Tab, dirs200_l_first, 1, "l", false);
BENCHMARK_CAPTURE(Tab, dirs200_l_repeated, 1, "l", true);
BENCHMARK_CAPTURE(Stat, dirs200, 1);

}  // namespace

BENCHMARK_MAIN();
