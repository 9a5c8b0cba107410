#!/usr/bin/env bash
# Hashes every output of the shared corpora (load diagnostics, WGSL, SPIR-V words with three
# option sets, HLSL text, inspector report), one line per file and output. Compare two trees:
#   bash scripts/corpus-hashes.sh > before.txt   (on the old tree)
#   bash scripts/corpus-hashes.sh > after.txt    (on the new tree)
#   diff before.txt after.txt
# Builds an optimized vesk_corpus_dump in build-hashes/ (incremental on a second run). With
# --dump FILE the full outputs are also kept in FILE, to see what a differing hash hides.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VESK_HASH_BUILD:-$root/build-hashes}"
dump=""
if [ "${1:-}" = "--dump" ]; then
  dump="$2"
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
    > /dev/null
fi
cmake --build "$build" --target vesk_corpus_dump > "$build/build.log" 2>&1 || {
  tail -n 50 "$build/build.log" >&2
  exit 2
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/vesk_corpus_dump" "$root/../shared/corpus" > "$out"
if [ -n "$dump" ]; then
  cp "$out" "$dump"
fi
python3 - "$out" <<'PY'
import hashlib, sys
sections, name, buf = [], None, []
for line in open(sys.argv[1], encoding="utf-8", errors="surrogateescape"):
    if line.startswith("#### "):
        if name is not None:
            sections.append((name, "".join(buf)))
        name, buf = line[5:].rstrip("\n"), []
    elif name is not None:
        buf.append(line)
if name is not None:
    sections.append((name, "".join(buf)))
for name, text in sections:
    digest = hashlib.sha256(text.encode("utf-8", "surrogateescape")).hexdigest()[:16]
    print(f"{digest} {name}")
PY
