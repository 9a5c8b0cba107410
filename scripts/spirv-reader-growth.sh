#!/usr/bin/env bash
# Counts, with callgrind, the instructions of the SPIR-V reader's own work and of the SPIRV-Tools
# validator on the concatenated modules of bench/spirv_reader_concatenated.cc (1, 2, 4 and 8
# copies of the corpus modules that merge), and prints each count with its growth over the count
# of the size before it. A linear cost grows x2.0 per doubling.
#
# Usage: scripts/spirv-reader-growth.sh [BUILD_DIR] [JOBS]
#   BUILD_DIR  an optimized build with benchmarks (default build-release), configured with
#              -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=ON
#   JOBS       how many callgrind runs at once (default 4)
# Environment: BENCHMARKS, the benchmarks to count (default "BM_ConcatenatedRead
# BM_ConcatenatedValidation"); COPIES, the sizes, among those the benchmarks have (default
# "1 2 4 8"); KEEP, a directory to keep the callgrind outputs in (for callgrind_annotate).
# The 8-copy read takes a few minutes under callgrind. CI does not run this.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
jobs=${2:-4}
bench=$build/bench/vesk_bench_spirv_reader_concatenated
benchmarks=${BENCHMARKS:-BM_ConcatenatedRead BM_ConcatenatedValidation}
copies=${COPIES:-1 2 4 8}

if [[ ! -x $bench ]]; then
    echo "no $bench: build with -DVESK_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: bash scripts/setup.sh --bench installs it" >&2
    exit 1
fi

out=${KEEP:-$(mktemp -d)}
mkdir -p "$out"
if [[ -z ${KEEP:-} ]]; then
    trap 'rm -rf "$out"' EXIT
fi

# One run per benchmark and size: the benchmark counts its first timed read only, with
# collection off everywhere else.
run() {
    local name=$1 n=$2
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/$name.$n.out" \
        "$bench" --benchmark_filter="^$name/copies:$n\$" --benchmark_min_time=0.000001 \
        >"$out/$name.$n.log" 2>&1
}
pids=()
for name in $benchmarks; do
    for n in $copies; do
        while (($(jobs -rp | wc -l) >= jobs)); do
            wait -n
        done
        run "$name" "$n" &
        pids+=($!)
    done
done
failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
if ((failed)); then
    echo "a callgrind run failed; its log is in $out (set KEEP to keep it)" >&2
    exit 1
fi

# The instructions collected: the "totals:" line of a callgrind output.
count() {
    awk '/^totals:/ { print $2; exit }' "$1"
}
for name in $benchmarks; do
    echo "$name"
    printf '  %-7s %15s %8s\n' copies instructions growth
    previous=
    for n in $copies; do
        if grep -q 'ERROR OCCURRED' "$out/$name.$n.log"; then
            echo "  $n: the benchmark skipped the module:" >&2
            grep 'ERROR OCCURRED' "$out/$name.$n.log" >&2
            exit 1
        fi
        c=$(count "$out/$name.$n.out")
        if [[ -z $c || $c == 0 ]]; then
            echo "  $n: nothing counted (no benchmark $name/copies:$n?):" >&2
            grep -v '^==' "$out/$name.$n.log" | tail -3 >&2
            exit 1
        fi
        if [[ -n $previous ]]; then
            growth=$(awk -v a="$c" -v b="$previous" 'BEGIN { printf "x%.2f", a / b }')
        else
            growth=
        fi
        printf '  %-7s %15s %8s\n' "$n" "$c" "$growth"
        previous=$c
    done
done
