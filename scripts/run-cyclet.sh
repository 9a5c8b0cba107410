#!/usr/bin/env bash
# Installs what is missing, builds an optimized vesk-cyclet in build-cyclet/ (incremental on a
# second run) and runs it from the checkout. Without arguments it runs
#   vesk-cyclet ../shared/corpus/wgsl/computeBoids__updateSprites.wgsl --format none
# otherwise the arguments are handed to the tool instead (file names relative to the checkout).
# Prints the command, the tool's output and its exit code, and exits with that code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-cyclet"

bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
    > /dev/null
fi
echo "building vesk-cyclet in build-cyclet/ (log: build-cyclet/build.log)"
if ! cmake --build "$build" --target vesk-cyclet > "$build/build.log" 2>&1; then
  tail -n 50 "$build/build.log"
  echo "the build failed" >&2
  exit 2
fi

cd "$root"
if [ $# -eq 0 ]; then
  set -- ../shared/corpus/wgsl/computeBoids__updateSprites.wgsl --format none
fi
printf '$ build-cyclet/vesk-cyclet'
printf ' %q' "$@"
printf '\n'
set +e
"$build/vesk-cyclet" "$@"
code=$?
set -e
echo "exit code: $code"
exit "$code"
