#!/usr/bin/env bash
# Installs what is missing, builds an optimized vesk-cyclet and vesk-translate in build-cyclet/
# (incremental on a second run) and runs vesk-cyclet. Without arguments it shows the tool doing
# its job:
#   vesk-cyclet --format spirv --loop writer --loop-count 1000 \
#     ../shared/corpus/wgsl/bitonicSort__atomicToZero.wgsl
# (a corpus shader that loads and lowers to the IR without diagnostics, written as SPIR-V a
# thousand times), and once more with --loop-count 1, so that the cost of one writer run can be
# told apart from start-up, loading and lowering. Without the corpus it times
# examples/shaders/add.wgsl in the same way. Otherwise the arguments are handed to the tool
# unchanged; it runs in the current directory, so file names are taken as given from there.
# Prints each command, the tool's output (the tool itself prints nothing when all goes well),
# the wall time measured here around the tool, and its exit code; exits with that code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-cyclet"

bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
    > /dev/null
fi
echo "building vesk-cyclet and vesk-translate in build-cyclet/ (log: build-cyclet/build.log)"
if ! cmake --build "$build" --target vesk-cyclet vesk-translate > "$build/build.log" 2>&1; then
  tail -n 50 "$build/build.log"
  echo "the build failed" >&2
  exit 2
fi

now_ns() { date +%s%N; }

# Runs the tool with the given arguments; prints the command, the wall time and the exit code.
# Sets `code` and `elapsed_ns`.
run() {
  printf '$ %s' "$(realpath -s --relative-to=. "$build/vesk-cyclet")"
  printf ' %q' "$@"
  printf '\n'
  local start
  start=$(now_ns)
  set +e
  "$build/vesk-cyclet" "$@"
  code=$?
  set -e
  elapsed_ns=$(($(now_ns) - start))
  printf 'wall time: %d.%03d s\n' $((elapsed_ns / 1000000000)) $((elapsed_ns / 1000000 % 1000))
  echo "exit code: $code"
}

if [ $# -gt 0 ]; then
  run "$@"
  exit "$code"
fi

shader=$(realpath -m -s --relative-to=. "$root/../shared/corpus/wgsl/bitonicSort__atomicToZero.wgsl")
if [ ! -f "$shader" ]; then
  echo "corpus not found: timing examples/shaders/add.wgsl instead (the IR stage reports what it does not lower)"
  shader=$(realpath -m -s --relative-to=. "$root/examples/shaders/add.wgsl")
fi
count=1000
run --format spirv --loop writer --loop-count "$count" "$shader"
[ "$code" -eq 0 ] || exit "$code"
loop_ns=$elapsed_ns
run --format spirv --loop writer --loop-count 1 "$shader"
[ "$code" -eq 0 ] || exit "$code"
per_run_us=$(((loop_ns - elapsed_ns) / (count - 1) / 1000))
if [ "$per_run_us" -lt 0 ]; then
  per_run_us=0
fi
echo "the SPIR-V writer took about $per_run_us us a run ($count runs less 1 run, divided by $((count - 1)))"
