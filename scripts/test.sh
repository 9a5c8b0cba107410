#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the sources, builds the library, its unit
# tests and the tool with AddressSanitizer and UndefinedBehaviorSanitizer and with warnings as
# errors, compiles the benchmark sources of bench/ (they are not linked or run), and runs the
# test suite. A second run reuses the installed packages, the unpacked sources and the build
# tree (incremental build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

# lld links the sanitized test binary in well under half the time ld.bfd takes.
bash "$root/scripts/setup.sh" lld

# Every C++ source must already be as clang-format (with .clang-format) writes it.
echo "checking the formatting of src/, bench/, fuzz/ and examples/"
(cd "$root" && find src bench fuzz examples -name '*.cc' -o -name '*.h' | sort |
  xargs -P "$(nproc)" -n 40 clang-format --dry-run -Werror)

# Line tables only (-g1): sanitizer reports still name files and lines, and the build is about a
# quarter faster than with full debug information. lld, where it is installed, links the programs of
# this build (the sanitized test binary above all) in well under half the time ld.bfd takes.
linker=()
if command -v ld.lld > /dev/null; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVESK_SANITIZE=ON "${linker[@]}" \
  -DVESK_WERROR=ON -DVESK_COMPILE_BENCHMARKS=ON > /dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"

# The library as users take it: a Release build (no sanitizers) installed into a scratch prefix,
# and the example built as a project of its own against that prefix, once as Debug (-O0) and once
# as Release. Both must compile a corpus shader whose blocks hold more than 8 statements into
# SPIR-V that spirv-val accepts, byte for byte what the in-tree example wrote above. The Release
# library is built without link-time optimization: the installed archive holds plain machine code
# either way, and the slow optimizing link would only serve vesk-cyclet.
release="$root/build-install"
prefix="$release/prefix"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
  -DVESK_LTO=OFF -DCMAKE_INSTALL_PREFIX="$prefix" > /dev/null
cmake --build "$release" --target vesk vesk-cyclet
rm -rf "$prefix"
cmake --install "$release" > /dev/null
shader="$root/../shared/corpus/wgsl/computeBoids__updateSprites.wgsl"
expected="$build/examples/example_wgsl_to_spirv.spv"
for type in Debug Release; do
  example="$release/example-$type"
  cmake -S "$root/examples" -B "$example" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
  cmake --build "$example"
  "$example/wgsl_to_spirv" "$shader" "$example/out.spv"
  spirv-val --target-env vulkan1.1 "$example/out.spv"
  cmp "$expected" "$example/out.spv"
  echo "installed package, example built as $type: output valid and as in the build tree"
done
