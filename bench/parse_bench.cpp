// How fast the scanner, the parser and the actions get through typical lines,
// output thrown away.
//   parse/*  the line read from memory: the language's own work
//   pipe/*   the line handed over as the command loop does it: written into a
//            fresh pipe whose write end is then closed, read back through a
//            stream on the read end
//   feed/*   that hand-over alone, with no parse
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/mavok_parse_bench [--benchmark_filter=REGEX ...]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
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
mavok::Launched noLaunch(const char*, char* const*, char* const*, bool) { return {}; }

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

// The hand-over alone: the line into a pipe and back out to its end.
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

// One line as the command loop runs it, the previous line's arguments
// released first. `fromPipe` false reads the line from memory instead, which
// leaves the language's own work alone.
void BM_line(benchmark::State& state, std::string_view line, bool fromPipe) {
  for (auto _ : state) {
    mavok::clearargs();
    mavok::yyin =
        fromPipe ? feed(line) : ::fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    if (!mavok::yyin) {
      state.SkipWithError("no input stream");
      break;
    }
    benchmark::DoNotOptimize(mavok::yyparse());
    std::fclose(mavok::yyin);
    mavok::yyin = nullptr;
  }
  mavok::clearargs();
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
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fclose(sink);
}
