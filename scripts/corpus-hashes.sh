#!/usr/bin/env bash
# Hashes every output of the shared corpora (load diagnostics, WGSL, SPIR-V words with three
# option sets, HLSL text, inspector report), one line per file and output. Compare two trees:
#   bash scripts/corpus-hashes.sh > before.txt   (on the old tree)
#   bash scripts/corpus-hashes.sh > after.txt    (on the new tree)
#   diff before.txt after.txt
# Builds an optimized vesk_corpus_dump in build-hashes/ (incremental on a second run). With
# --dump FILE the full outputs are also kept in FILE, to see what a differing hash hides.
# With --pin the hashes also become the expected ones of the pinned-output test (the CTest
# corpus_outputs_pinned): scripts/corpus_dump/expected-hashes.txt, to be committed with the
# change that alters those outputs, as a reviewed diff.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VESK_HASH_BUILD:-$root/build-hashes}"
dump=""
pin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dump) dump="$2"; shift 2 ;;
    --pin) pin="$root/scripts/corpus_dump/expected-hashes.txt"; shift ;;
    *) echo "usage: $0 [--dump FILE] [--pin]" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
    > /dev/null
fi
cmake --build "$build" --target vesk_corpus_dump > "$build/build.log" 2>&1 || {
  tail -n 50 "$build/build.log" >&2
  exit 2
}
out=$(mktemp)
hashes=$(mktemp)
trap 'rm -f "$out" "$hashes"' EXIT
"$build/vesk_corpus_dump" "$root/../shared/corpus" > "$out"
if [ -n "$dump" ]; then
  cp "$out" "$dump"
fi
python3 "$root/scripts/corpus_dump/hash_outputs.py" "$out" > "$hashes"
if [ -n "$pin" ]; then
  cp "$hashes" "$pin"
fi
cat "$hashes"
