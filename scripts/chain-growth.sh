#!/usr/bin/env bash
# Counts, with callgrind, the instructions of the load, the SPIR-V writer and the HLSL writer on
# the shapes of bench/chain_growth.cc (five sizes, each twice the one before), and prints each
# count with its growth over the count of the size before it. A linear cost grows x2.0 per
# doubling.
#
# Usage: scripts/chain-growth.sh [BUILD_DIR] [JOBS]
#   BUILD_DIR  an optimized build with benchmarks (default build-release), configured with
#              -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=ON
#   JOBS       how many callgrind runs at once (default 4)
# Environment: SHAPES, the shapes (default "operators lengths arrays long_function
# array_counts"); MODES, the benchmarks (default "BM_Load BM_Spirv BM_Hlsl"); KEEP, a directory to
# keep the callgrind outputs in (for callgrind_annotate). CI does not run this.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
jobs=${2:-4}
bench=$build/bench/vesk_bench_chain_growth
shapes=${SHAPES:-operators lengths arrays long_function array_counts}
modes=${MODES:-BM_Load BM_Spirv BM_Hlsl}

if [[ ! -x $bench ]]; then
    echo "no $bench: build with -DVESK_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed" >&2
    exit 1
fi

out=${KEEP:-$(mktemp -d)}
mkdir -p "$out"
if [[ -z ${KEEP:-} ]]; then
    trap 'rm -rf "$out"' EXIT
fi

# The sizes of a shape, as the benchmark registers them.
sizes() {
    case $1 in
        operators | arrays | array_counts) echo 500 1000 2000 4000 8000 ;;
        *) echo 2000 4000 8000 16000 32000 ;;
    esac
}

# One run per benchmark, shape and size: the benchmark counts its first timed call only.
run() {
    local name=$1 shape=$2 n=$3
    valgrind --tool=callgrind --collect-atstart=no \
        --callgrind-out-file="$out/$name.$shape.$n.out" \
        "$bench" --benchmark_filter="^$name/$shape/$n\$" --benchmark_min_time=0.000001 \
        >"$out/$name.$shape.$n.log" 2>&1
}
pids=()
for shape in $shapes; do
    for name in $modes; do
        for n in $(sizes "$shape"); do
            while (($(jobs -rp | wc -l) >= jobs)); do
                wait -n
            done
            run "$name" "$shape" "$n" &
            pids+=($!)
        done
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
for shape in $shapes; do
    for name in $modes; do
        echo "$name/$shape"
        printf '  %-7s %15s %8s\n' k instructions growth
        previous=
        for n in $(sizes "$shape"); do
            log=$out/$name.$shape.$n.log
            if grep -q 'ERROR OCCURRED' "$log"; then
                echo "  $n: the benchmark skipped the module:" >&2
                grep 'ERROR OCCURRED' "$log" >&2
                exit 1
            fi
            c=$(count "$out/$name.$shape.$n.out")
            if [[ -z $c || $c == 0 ]]; then
                echo "  $n: nothing counted (no benchmark $name/$shape/$n?):" >&2
                grep -v '^==' "$log" | tail -3 >&2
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
done
