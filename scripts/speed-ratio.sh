#!/usr/bin/env bash
# Compares whole translations of vesk with a peer compiler's on the shared corpora, both pinned
# to one core, on the files that both translate (see bench/pipeline.cc and bench/peer/).
#
# A short run file by file first finds the files that both translate (its times are not
# printed: short loops over one file favour the side whose code warms fastest). Then ROUNDS
# rounds of whole-corpus passes (all those files of a mode in one timed pass), the two compilers
# taking turns on the same core (vesk first in odd rounds, the peer first in even ones). In each
# round each side, in a process of its own, first runs passes until its pass time settles (at
# least 30; the peer's WebAssembly code reaches full speed only after some dozens), then times
# passes for PASS_MIN_TIME seconds. The times are processor times (vesk's thread, the peer's
# process with all its threads), so that a pass's time stays its own when other processes share
# the core. Printed per mode: the median and the range of the rounds' pass times and of the
# ratios peer time / vesk time (above 1 means vesk is faster).
#
# Usage: scripts/speed-ratio.sh [BUILD_DIR] [CORE]
#   BUILD_DIR  an optimized build with benchmarks (default build-release), configured with
#              -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=ON
#   CORE       the CPU that both run on (default 2); pick one that nothing else uses
# Environment: ROUNDS (default 7, at least 7); PASS_MIN_TIME, the seconds of timed passes of each
# side and mode in a round (default 1).
# The peer is installed on first use with npm into bench/peer/node_modules (git-ignored).
# CI does not run this.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
core=${2:-2}
rounds=${ROUNDS:-7}
pass_min_time=${PASS_MIN_TIME:-1}
corpus=$root/../shared/corpus

if [[ ! -x $build/bench/vesk_bench_pipeline ]]; then
    echo "no $build/bench/vesk_bench_pipeline: build with -DVESK_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
if [[ ! -d $corpus ]]; then
    echo "corpus not found in $(realpath -m "$corpus")" >&2
    exit 1
fi
if (( rounds < 7 )); then
    echo "ROUNDS must be at least 7" >&2
    exit 1
fi
for tool in node npm; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: bash scripts/setup.sh --bench installs Node and npm" >&2
        exit 1
    fi
done
if [[ ! -d $root/bench/peer/node_modules/naga-wasm ]]; then
    (cd "$root/bench/peer" && npm ci --no-audit --no-fund >&2)
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

taskset -c "$core" "$build/bench/vesk_bench_pipeline" --benchmark_filter='^BM_File/' \
    --benchmark_min_time=0.01 --benchmark_format=json >"$tmp/vesk.json" 2>/dev/null
taskset -c "$core" node "$root/bench/peer/peer.mjs" --corpus "$corpus" --min-ms 1 \
    >"$tmp/peer.json"
node "$root/bench/peer/ratio.mjs" "$tmp/vesk.json" "$tmp/peer.json" "$corpus" "$tmp/both.txt" |
    head -n 1
echo "files that both translate, by mode:" $(awk '{ print $1 }' "$tmp/both.txt" | uniq -c |
    awk '{ printf "%s %s, ", $2, $1 }' | sed 's/, $//')

vesk_pass() {
    VESK_PASS_FILES="$tmp/both.txt" taskset -c "$core" "$build/bench/vesk_bench_pipeline" \
        --benchmark_filter='^BM_Pass/' --benchmark_min_time="$pass_min_time" \
        --benchmark_format=json >"$tmp/vesk-$1.json" 2>/dev/null
}
peer_pass() {
    taskset -c "$core" node "$root/bench/peer/peer.mjs" --corpus "$corpus" --pass "$tmp/both.txt" \
        --min-ms "$(awk "BEGIN { print $pass_min_time * 1000 }")" >"$tmp/peer-$1.json"
}
for ((r = 1; r <= rounds; r++)); do
    echo "round $r of $rounds" >&2
    if ((r % 2)); then
        vesk_pass "$r"
        peer_pass "$r"
    else
        peer_pass "$r"
        vesk_pass "$r"
    fi
done
node "$root/bench/peer/ratio.mjs" --rounds "$tmp" "$rounds"
