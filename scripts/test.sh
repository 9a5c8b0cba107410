#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the sources, builds the library, its unit
# tests and the tool with AddressSanitizer and UndefinedBehaviorSanitizer and with warnings as
# errors, compiles the benchmark sources of bench/ (they are not linked or run), and runs the
# test suite. A second run reuses the installed packages, the unpacked sources and the build
# tree (incremental build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

bash "$root/scripts/setup.sh"

# Every C++ source must already be as clang-format (with .clang-format) writes it.
echo "checking the formatting of src/, bench/, fuzz/ and examples/"
(cd "$root" && find src bench fuzz examples -name '*.cc' -o -name '*.h' | sort |
  xargs -P "$(nproc)" -n 40 clang-format --dry-run -Werror)

# Line tables only (-g1): sanitizer reports still name files and lines, and the build is about a
# quarter faster than with full debug information.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVESK_SANITIZE=ON \
  -DVESK_WERROR=ON -DVESK_COMPILE_BENCHMARKS=ON > /dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
