#!/usr/bin/env bash
# Builds the command-language fuzz target with clang, libFuzzer, ASan and
# UBSan into build/fuzz/ (or the directory given as the first argument).
#
# It compiles the language and variable sources straight from src/, apart
# from the main CMake project, which is built with g++.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/fuzz}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out/obj"

# The two libraries whole, so that a source added to either is fuzzed too.
sources=("$root"/src/lang/*.cpp "$root"/src/vars/*.cpp)
# Every UBSan finding stops the run, as an ASan one does.
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Werror
       -fsanitize=address,undefined -fno-sanitize-recover=all -I"$root/src")

objects=()
compile() {  # source, object, extra flags...
  local src=$1 obj=$2
  shift 2
  if [[ ! -e $obj || $src -nt $obj || ${BASH_SOURCE[0]} -nt $obj ]] || headers_newer "$obj"; then
    "$cxx" "${flags[@]}" "$@" -MMD -MF "$obj.d" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
}
# A header changed since the object was made (read from the compiler's
# dependency file).
headers_newer() {
  local obj=$1 dep
  [[ -e $obj.d ]] || return 0
  for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$obj.d"); do
    [[ $dep -nt $obj ]] && return 0
  done
  return 1
}

for s in "${sources[@]}"; do
  compile "$s" "$out/obj/$(basename "${s%.cpp}").o" -fsanitize=fuzzer-no-link
done
compile "$root/fuzz/line_fuzzer.cpp" "$out/obj/line_fuzzer.o" -fsanitize=fuzzer-no-link

"$cxx" "${flags[@]}" -fsanitize=fuzzer "${objects[@]}" -lm -o "$out/mavok_line_fuzzer"
echo "$out/mavok_line_fuzzer"
