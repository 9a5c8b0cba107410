#!/usr/bin/env bash
# Compares whole translations of vesk with a peer compiler's on the shared corpora, both pinned
# to one core, on the files that both translate (see bench/pipeline.cc and bench/peer/): file by
# file, then in corpus passes (all those files of a mode in one timed pass, both the same way).
#
# Usage: scripts/speed-ratio.sh [BUILD_DIR] [CORE]
#   BUILD_DIR  an optimized build with benchmarks (default build-release), configured with
#              -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=ON
#   CORE       the CPU that both run on (default 2)
# Environment: MIN_TIME, the seconds each vesk file is timed (default 0.2); PEER_MIN_MS, the
# milliseconds each peer file is timed (default 200); PASS_MIN_TIME, the seconds each corpus pass
# is timed (default 1).
# The peer is installed on first use with npm into bench/peer/node_modules (git-ignored).
# CI does not run this.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
core=${2:-2}
corpus=$root/../shared/corpus

if [[ ! -x $build/bench/vesk_bench_pipeline ]]; then
    echo "no $build/bench/vesk_bench_pipeline: build with -DVESK_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
if [[ ! -d $root/bench/peer/node_modules/naga-wasm ]]; then
    (cd "$root/bench/peer" && npm ci --no-audit --no-fund >&2)
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

taskset -c "$core" "$build/bench/vesk_bench_pipeline" --benchmark_filter='^BM_File/' \
    --benchmark_min_time="${MIN_TIME:-0.2}" --benchmark_format=json >"$tmp/vesk.json" 2>/dev/null
taskset -c "$core" node "$root/bench/peer/peer.mjs" --corpus "$corpus" \
    --min-ms "${PEER_MIN_MS:-200}" >"$tmp/peer.json"
node "$root/bench/peer/ratio.mjs" "$tmp/vesk.json" "$tmp/peer.json" "$corpus" "$tmp/both.txt"

echo
VESK_PASS_FILES="$tmp/both.txt" taskset -c "$core" "$build/bench/vesk_bench_pipeline" \
    --benchmark_filter='^BM_Pass/' --benchmark_min_time="${PASS_MIN_TIME:-1}" \
    --benchmark_format=json >"$tmp/vesk-pass.json" 2>/dev/null
taskset -c "$core" node "$root/bench/peer/peer.mjs" --corpus "$corpus" --pass "$tmp/both.txt" \
    --min-ms "$(awk "BEGIN { print ${PASS_MIN_TIME:-1} * 1000 }")" >"$tmp/peer-pass.json"
node "$root/bench/peer/ratio.mjs" --pass "$tmp/vesk-pass.json" "$tmp/peer-pass.json"
