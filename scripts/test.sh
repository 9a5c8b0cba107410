#!/usr/bin/env bash
# Installs what is missing, builds the library and its unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the test suite.
# A second run reuses the installed packages, the unpacked sources and the
# build tree (incremental build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON
fi
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
