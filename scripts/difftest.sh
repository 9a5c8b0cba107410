#!/usr/bin/env bash
# Runs the differential tester (fuzz/difftest/) over any range of seeds, on a Release build of
# its tool (a sanitizer build is ten times slower).
#   scripts/difftest.sh START COUNT [JOBS]
# VESK_DIFFTEST_BUILD names another build directory (default build-rel); a summary line per
# program and path goes to $VESK_DIFFTEST_SUMMARY when set. Reduce a failing seed with
#   python3 fuzz/difftest/difftest.py --tool T --translate V --reduce SEED --path PATH
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=${1:?START}
count=${2:?COUNT}
jobs=${3:-$(nproc)}
build="${VESK_DIFFTEST_BUILD:-$root/build-rel}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target vesk_difftest_tool
summary=()
if [ -n "${VESK_DIFFTEST_SUMMARY:-}" ]; then
  summary=(--summary "$VESK_DIFFTEST_SUMMARY")
fi
exec python3 "$root/fuzz/difftest/difftest.py" --tool "$build/vesk_difftest_tool" \
  --start "$start" --count "$count" --jobs "$jobs" \
  "${summary[@]}"
