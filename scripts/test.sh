#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the sources, builds the library, its unit
# tests and the tool with AddressSanitizer and UndefinedBehaviorSanitizer and with warnings as
# errors, compiles the benchmark sources of bench/ (they are not linked or run), runs the test
# suite, and then checks the library as users take it (scripts/install-check.sh). A second run
# reuses the installed packages, the unpacked sources and the build trees (incremental build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

# lld links the sanitized test binary in well under half the time ld.bfd takes.
bash "$root/scripts/setup.sh" lld

# Every C++ source must already be as clang-format (with .clang-format) writes it.
echo "checking the formatting of src/, bench/, fuzz/ and examples/"
(cd "$root" && find src bench fuzz examples -name '*.cc' -o -name '*.h' | sort |
  xargs -P "$(nproc)" -n 40 clang-format --dry-run -Werror)

# Line tables only (-g1): sanitizer reports still name files and lines, and the build is about a
# quarter faster than with full debug information. lld, where it is installed, links the programs of
# this build (the sanitized test binary above all) in well under half the time ld.bfd takes.
linker=()
if command -v ld.lld > /dev/null; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVESK_SANITIZE=ON "${linker[@]}" \
  -DVESK_WERROR=ON -DVESK_COMPILE_BENCHMARKS=ON > /dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
# CTest names the entries it counted as skipped; the unit tests that skipped themselves (the
# corpus or a Vulkan device missing, ...) are named here, with the reasons they gave.
log=Testing/Temporary/LastTest.log
skipped=$(grep -o '^\[  SKIPPED \] [A-Za-z_][^ ,]*' "$log" | cut -c14- | sort -u || true)
if [ -n "$skipped" ]; then
  echo "unit tests that skipped themselves ($(echo "$skipped" | wc -l)):"
  echo "$skipped" | sed 's/^/  /'
  echo "their reasons:"
  grep -A1 ': Skipped$' "$log" | grep -v -e ': Skipped$' -e '^--$' -e '^\[  SKIPPED' | sort | uniq -c |
    sed 's/^ */  /'
fi

# The library as users take it: installed, its headers compiled one by one, the example built
# against the installed package and the build tree's archive at several -O levels, and vesk as a
# subproject (see the script).
bash "$root/scripts/install-check.sh" "$build"
