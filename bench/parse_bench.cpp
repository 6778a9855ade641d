// How fast the scanner, the parser and the actions get through typical lines,
// output thrown away.
//   parse/*  the line read from memory: the language's own work
//   pipe/*   the line run as the command loop runs it, through a pipe like
//            the session's
//   feed/*   that pipe's hand-over alone, with no parse: the line written
//            into it and read back out
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/mavok_parse_bench [--benchmark_filter=REGEX ...]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "common/io.hpp"
#include "common/unique_fd.hpp"
#include "lang/effects.hpp"
#include "lang/line.hpp"
#include "lang/runline.hpp"
#include "vars/vars.hpp"

namespace {

void stay(int) {}
int noDir(const char*) { return 0; }
mavok::Launched noLaunch(const char*, char* const*, char* const*, bool) { return {}; }

std::optional<mavok::LinePipe> linePipe;

// The hand-over alone, on a pipe made as the session's is.
void BM_feed(benchmark::State& state, std::string_view line) {
  int fd[2];
  if (::pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  const mavok::UniqueFd in(fd[0]), out(fd[1]);
  char buf[512];
  for (auto _ : state) {
    if (::write(out.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("short write");
      break;
    }
    while (::read(in.get(), buf, sizeof buf) > 0) benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}

// One line as the command loop runs it. `fromPipe` false reads the line
// from memory instead, which leaves the language's own work alone.
void BM_line(benchmark::State& state, std::string_view line, bool fromPipe) {
  for (auto _ : state) {
    if (fromPipe) {
      benchmark::DoNotOptimize(linePipe->run(line));
      continue;
    }
    std::FILE* in = ::fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    if (!in) {
      state.SkipWithError("no input stream");
      break;
    }
    benchmark::DoNotOptimize(mavok::runline(in));
    std::fclose(in);
  }
  mavok::lineState.reset();
  state.SetItemsProcessed(state.iterations());
}

struct Line {
  const char* name;
  std::string_view text;
};

constexpr Line kLines[] = {
    {"echo", "echo hello world"},
    {"program", "ls -l /usr/bin a b c d e f g h"},
    {"background", "sleep 10 &"},
    {"arithmetic", "echo { 2 * ( 3 + 4 ) ^ 2 - sin 1 }"},
    {"substitution", "echo $home/$(name)/x $path"},
    {"set_quoted", "set k = \"quoted value\""},
    {"syntax_error", "echo a = b"},  // drained, then reported
};

void registerAll() {
  benchmark::RegisterBenchmark("feed/echo", BM_feed, kLines[0].text);
  for (const Line& l : kLines)
    benchmark::RegisterBenchmark((std::string("parse/") + l.name).c_str(), BM_line, l.text, false);
  for (const Line& l : kLines)
    benchmark::RegisterBenchmark((std::string("pipe/") + l.name).c_str(), BM_line, l.text, true);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::FILE* sink = std::fopen("/dev/null", "we");
  if (!sink) return 1;
  mavok::io::out = sink;
  mavok::io::err = sink;
  mavok::effects = {stay, noDir, noLaunch};
  mavok::initvars("/root");
  mavok::setvar("name", "value");
  linePipe.emplace();
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  linePipe.reset();
  std::fclose(sink);
}
