#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a given time.
#   scripts/fuzz.sh [target] [seconds] [jobs]
# target: the name of a fuzz/*.cc file (default wgsl_parser); seconds default 600.
# The corpus starts from the shared WGSL programs (SPIR-V modules for the SPIR-V reader target) and
# the inputs saved in fuzz/corpus/, and grows in build-fuzz/corpus-<target>;
# crashes are written to build-fuzz/artifacts-<target>/. VESK_FUZZ_BUILD names another build
# directory, VESK_SHARED_CORPUS another shared corpus (default ../shared/corpus), VESK_FUZZ_TIMEOUT
# the seconds after which one input counts as a hang (default 10; more on a loaded machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-wgsl_parser}
seconds=${2:-600}
jobs=${3:-1}
build="${VESK_FUZZ_BUILD:-$root/build-fuzz}"

bash "$root/scripts/setup.sh" clang libclang-rt-14-dev
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESK_BUILD_FUZZERS=ON -DVESK_BUILD_TESTS=OFF
fi
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}" cmake --build "$build" --target "vesk_fuzz_$target"

corpus="$build/corpus-$target"
artifacts="$build/artifacts-$target"
mkdir -p "$corpus" "$artifacts"
case "$target" in
  spirv_reader) kind=spirv ;;
  *) kind=wgsl ;;
esac
# Seeds: the shared corpus and the inputs saved in fuzz/corpus/ (which the replay tests also run).
seeds=()
for dir in "${VESK_SHARED_CORPUS:-$root/../shared/corpus}/$kind" "$root/fuzz/corpus/$kind"; do
  [ -d "$dir" ] && seeds+=("$dir")
done

# Each target keeps its worker logs (fuzz-N.log) in a directory of its own.
mkdir -p "$build/logs-$target"
cd "$build/logs-$target"
"$build/fuzz/vesk_fuzz_$target" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
  -timeout="${VESK_FUZZ_TIMEOUT:-10}" -rss_limit_mb=4096 -max_len=65536 -artifact_prefix="$artifacts/" \
  "$corpus" "${seeds[@]}"
