// How many typical lines per second the scanner, the parser and the actions
// get through, output thrown away. Prints one line per kind of input.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/mavok_parse_bench
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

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

double linesPerSecond(std::string_view line, int rounds) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    mavok::clearargs();
    std::FILE* in = ::fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    mavok::yyin = in;
    mavok::yyparse();
    std::fclose(in);
    mavok::yyin = nullptr;
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return rounds / took.count();
}

}  // namespace

int main() {
  std::FILE* sink = std::fopen("/dev/null", "we");
  if (!sink) return 1;
  mavok::io::out = sink;
  mavok::io::err = sink;
  mavok::effects = {stay, noDir, noLaunch};
  mavok::initvars("/root");
  mavok::setvar("name", "value");

  constexpr std::string_view kLines[] = {
      "echo hello world",
      "ls -l /usr/bin a b c d e f g h",
      "echo { 2 * ( 3 + 4 ) ^ 2 - sin 1 }",
      "echo $home/$(name)/x $path",
      "set k = \"quoted value\"",
      "echo a = b",  // a syntax error, drained
  };
  for (std::string_view line : kLines)
    std::printf("%12.0f lines/s  %.*s\n", linesPerSecond(line, 200000),
                static_cast<int>(line.size()), line.data());
}
