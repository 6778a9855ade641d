// How fast the scanner, the parser and the actions get through typical lines,
// output thrown away. Each line reaches the scanner as the command loop hands
// it over: written into a fresh pipe whose write end is then closed, read back
// through a stream on the read end. "feed" times that hand-over alone, so the
// language's own share of a line is the difference.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/mavok_parse_bench [--benchmark_filter=REGEX ...]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include <benchmark/benchmark.h>

#include "common/io.hpp"
#include "lang/args.hpp"
#include "lang/effects.hpp"
#include "lang/parser.hpp"
#include "lang/scanner.hpp"
#include "vars/vars.hpp"

namespace {

void stay(int) {}
int noDir(const char*) { return 0; }
int noLaunch(const char*, char* const*, char* const*, bool) { return 0; }

// The line in a pipe, write end closed, read end as a stream.
std::FILE* feed(std::string_view line) {
  int fd[2];
  if (::pipe2(fd, O_CLOEXEC) != 0) return nullptr;
  bool whole = ::write(fd[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd[1]);
  std::FILE* in = whole ? ::fdopen(fd[0], "r") : nullptr;
  if (!in) ::close(fd[0]);
  return in;
}

void BM_feed(benchmark::State& state, std::string_view line) {
  for (auto _ : state) {
    std::FILE* in = feed(line);
    if (!in) {
      state.SkipWithError("no pipe");
      break;
    }
    int c;
    while ((c = std::getc(in)) != EOF) benchmark::DoNotOptimize(c);
    std::fclose(in);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_line(benchmark::State& state, std::string_view line) {
  for (auto _ : state) {
    mavok::clearargs();
    mavok::yyin = feed(line);
    if (!mavok::yyin) {
      state.SkipWithError("no pipe");
      break;
    }
    benchmark::DoNotOptimize(mavok::yyparse());
    std::fclose(mavok::yyin);
    mavok::yyin = nullptr;
  }
  mavok::clearargs();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_feed, echo_hello_world, "echo hello world");
BENCHMARK_CAPTURE(BM_line, echo_hello_world, "echo hello world");
BENCHMARK_CAPTURE(BM_line, program_with_args, "ls -l /usr/bin a b c d e f g h");
BENCHMARK_CAPTURE(BM_line, background, "sleep 10 &");
BENCHMARK_CAPTURE(BM_line, arithmetic, "echo { 2 * ( 3 + 4 ) ^ 2 - sin 1 }");
BENCHMARK_CAPTURE(BM_line, substitution, "echo $home/$(name)/x $path");
BENCHMARK_CAPTURE(BM_line, set_quoted, "set k = \"quoted value\"");
BENCHMARK_CAPTURE(BM_line, syntax_error, "echo a = b");  // drained, then reported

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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fclose(sink);
}
