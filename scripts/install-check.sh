#!/usr/bin/env bash
# The library as users take it, run by scripts/test.sh after the test suite:
# - a Release build (no sanitizers; vesk-cyclet with link-time optimization, as by default) in
#   build-install/, installed into build-install/prefix;
# - both installed programs out of memory (a 256 MiB address-space limit, 32 MiB of line breaks
#   made on the spot): each says "out of memory", exits with 1 and leaves no output file, which the
#   test build cannot check (its sanitizers end the process at a failed allocation);
# - every installed header compiled on its own, with only the prefix and the system's headers on
#   the include path, and none of them may include GoogleTest or the tests' helpers;
# - the example of examples/ built as a project of its own at -O0, -O1 and -O3, once against the
#   installed package (found with its version: find_package(vesk 0.1 CONFIG REQUIRED)) and once
#   against the libvesk.a of the build tree, each run on a corpus shader whose blocks hold more
#   than 8 statements: the SPIR-V must pass spirv-val and be byte for byte what the in-tree
#   example wrote (BUILD/examples/example_wgsl_to_spirv.spv); without the corpus they are built
#   only (with CI=true that is a failure);
# - the package's version: a consumer asking for 0.1 or 0.1.0 finds it, one asking for 0.0, 0.2
#   or 1.1 is refused (scripts/package-version-check/, configured only);
# - vesk added with add_subdirectory to a project that sets no build type (configured only): the
#   parent's settings stay as they were, and the parent's `all` holds the library but not
#   vesk-cyclet, vesk-translate or libvesk_cmd.a; with VESK_INSTALL turned on by the parent, its
#   `all` builds vesk-cyclet and vesk-translate and the install rules install them.
#   bash scripts/install-check.sh BUILD   (BUILD: the test build whose example ran)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
release="$root/build-install"
prefix="$release/prefix"
jobs=$(nproc)

cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" > /dev/null
cmake --build "$release" --target vesk vesk-cyclet vesk-translate
rm -rf "$prefix"
cmake --install "$release" > /dev/null

# The two programs beside each other.
for program in vesk-cyclet vesk-translate; do
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "$program is not installed in $prefix/bin" >&2
    exit 1
  fi
done
# Memory that runs out: the test build's sanitizers end the process at a failed allocation, so
# the tools' own answer is checked here, on the installed programs. Under a 256 MiB address-space
# limit, a valid, empty program of 32 MiB of line breaks does not fit: each tool says
# "out of memory", exits with 1 and leaves no output file (standard output stays empty).
SECONDS=0
oom="$release/out-of-memory"
rm -rf "$oom"
mkdir -p "$oom"
head -c $((32 << 20)) /dev/zero | tr '\0' '\n' > "$oom/lines.wgsl"
check_out_of_memory() {
  local program=$1 output=$2
  shift 2
  local status=0
  (ulimit -v $((256 << 10)) && exec "$prefix/bin/$program" "$@") < "$oom/lines.wgsl" \
    > "$oom/stdout" 2> "$oom/stderr" || status=$?
  if [ "$status" != 1 ] || [ "$(cat "$oom/stderr")" != "$program: out of memory" ] ||
     [ -s "$oom/stdout" ] || { [ -n "$output" ] && [ -e "$output" ]; }; then
    echo "$program $* under a 256 MiB address-space limit: exit code $status (not 1)," \
      "standard error and output below (not \"$program: out of memory\" and nothing)" >&2
    cat "$oom/stderr" "$oom/stdout" >&2
    if [ -n "$output" ] && [ -e "$output" ]; then
      echo "and it left $output behind" >&2
    fi
    exit 1
  fi
}
for out in out.spv out.hlsl out.wgsl; do
  check_out_of_memory vesk-translate "$oom/$out" "$oom/lines.wgsl" "$oom/$out"
done
check_out_of_memory vesk-translate "" - - --format wgsl
for loop in load writer; do
  check_out_of_memory vesk-cyclet "" --loop "$loop" --loop-count 1 "$oom/lines.wgsl"
done
rm -rf "$oom"
echo "installed programs: out of memory, each says so and exits with 1, leaving no file ($SECONDS s)"

# No file of the tests' among the installed ones.
test_files=$(cd "$prefix/include" && find . -type f \( -name '*test*' -o -name '*corpus*' \) | sort)
if [ -n "$test_files" ]; then
  echo "installed files that only the tests use:" >&2
  echo "$test_files" >&2
  exit 1
fi
# Each installed header is one translation unit. GoogleTest, GoogleMock and Google Benchmark are
# installed system-wide, so their headers are shadowed by ones that stop the compilation.
stubs="$release/header-check-stubs"
rm -rf "$stubs"
for h in gtest/gtest.h gtest/gtest-spi.h gmock/gmock.h benchmark/benchmark.h; do
  mkdir -p "$stubs/$(dirname "$h")"
  echo "#error \"an installed header includes <$h>, which only the tests may use\"" > "$stubs/$h"
done
check_header() {
  echo "#include \"$1\"" | "${CXX:-c++}" -std=c++17 -fsyntax-only -Wall -Wextra -Werror \
    -I"$2" -I"$3" -x c++ - 2>&1 | sed "s|^|$1: |"
  return "${PIPESTATUS[1]}"
}
export -f check_header
SECONDS=0
headers=$(cd "$prefix/include" && find vesk -name '*.h' | sort)
count=$(echo "$headers" | wc -l)
# A second run with the same installed files, compiler and script checks nothing again.
stamp="$release/header-check.stamp"
digest=$( (cd "$prefix/include" && find . -type f | sort | xargs sha256sum
           "${CXX:-c++}" --version; sha256sum < "$root/scripts/install-check.sh") | sha256sum)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$digest" ]; then
  echo "installed package: its $count headers are as when each compiled on its own"
else
  rm -f "$stamp"
  if ! (cd "$release" && echo "$headers" |
        xargs -P "$jobs" -I{} bash -c 'check_header "$@"' _ {} "$stubs" "$prefix/include"); then
    echo "installed headers that do not compile on their own (above)" >&2
    exit 1
  fi
  echo "$digest" > "$stamp"
  echo "installed package: each of its $count headers compiles on its own ($SECONDS s)"
fi

# The package takes any 0.1.x and refuses every other minor version, 0.0 and 0.2 among them.
for wanted in 0.1 0.1.0 0.0 0.2 1.1; do
  case $wanted in
    0.1*) want=taken ;;
    *) want=refused ;;
  esac
  check="$release/package-version-$wanted"
  rm -rf "$check"
  if output=$(cmake -S "$root/scripts/package-version-check" -B "$check" -G Ninja \
                -DCMAKE_PREFIX_PATH="$prefix" -DVESK_WANTED="$wanted" 2>&1); then
    got=taken
  elif tr -s '\n ' ' ' <<< "$output" |
         grep -qF "compatible with requested version \"$wanted\""; then
    got=refused
  else
    echo "find_package(vesk $wanted CONFIG) failed for another cause than the version:" >&2
    echo "$output" >&2
    exit 1
  fi
  if [ "$got" != "$want" ]; then
    echo "the installed package: find_package(vesk $wanted CONFIG) is $got, not $want" >&2
    exit 1
  fi
done
echo "installed package: find_package(vesk 0.1 CONFIG) takes it, 0.0, 0.2 and 1.1 are refused"

SECONDS=0
shader="$root/../shared/corpus/wgsl/computeBoids__updateSprites.wgsl"
expected="$build/examples/example_wgsl_to_spirv.spv"
# Without the corpus the examples are built but not run (with CI=true that is a failure).
corpus=$(realpath -m "$root/../shared/corpus")
run_examples=1
if [ ! -d "$corpus" ]; then
  if [ "${CI:-}" = true ]; then
    echo "corpus not found in $corpus (with CI=true a missing corpus is a failure)" >&2
    exit 1
  fi
  run_examples=0
fi
# -O0 and -O1 as Debug builds (-O1 given as the Debug flags), -O3 as a Release build.
for level in O0 O1 O3; do
  case $level in
    O0) type=(-DCMAKE_BUILD_TYPE=Debug) ;;
    O1) type=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1") ;;
    O3) type=(-DCMAKE_BUILD_TYPE=Release) ;;
  esac
  for from in package archive; do
    example="$release/example-$from-$level"
    if [ "$from" = package ]; then
      source=(-DCMAKE_PREFIX_PATH="$prefix")
    else
      source=(-DVESK_ARCHIVE="$release/libvesk.a")
    fi
    cmake -S "$root/examples" -B "$example" -G Ninja "${type[@]}" "${source[@]}" > /dev/null
    cmake --build "$example" > /dev/null
    if [ "$run_examples" = 0 ]; then
      echo "example built at -$level against the $from (not run: corpus not found in $corpus)"
      continue
    fi
    "$example/wgsl_to_spirv" "$shader" "$example/out.spv"
    spirv-val --target-env vulkan1.1 "$example/out.spv"
    cmp "$expected" "$example/out.spv"
    echo "example built at -$level against the $from: output valid and as in the build tree"
  done
done
if [ "$run_examples" = 0 ]; then
  echo "the example's six builds: $SECONDS s"
else
  echo "the example's six builds and runs: $SECONDS s"
fi

# vesk as a subproject of a project that sets no build type.
cmake -S "$root/scripts/subproject-check" -B "$release/subproject" -G Ninja \
  -DVESK_SOURCE_DIR="$root" > /dev/null
echo "vesk as a subproject: the parent's build type and settings unchanged"
# The commands that the parent's `all` runs (listed, not run) build the library and the parent's
# program, not vesk's tool.
plan=$(ninja -C "$release/subproject" -t commands all)
for wanted in vesk/libvesk.a "-o wgsl_to_spirv"; do
  if ! grep -qF -e "$wanted" <<< "$plan"; then
    echo "the subproject's all does not build $wanted" >&2
    exit 1
  fi
done
for unwanted in vesk-cyclet vesk-translate vesk_cmd; do
  if grep -qF -e "$unwanted" <<< "$plan"; then
    echo "the subproject's all builds vesk's $unwanted:" >&2
    grep -F -e "$unwanted" <<< "$plan" >&2
    exit 1
  fi
done
echo "vesk as a subproject: the parent's all builds the library, not vesk-cyclet, vesk-translate or libvesk_cmd.a"

# A parent that turns on vesk's install rules: its `all` builds the two programs too, which the
# rules install (configured only; a program left out of `all` makes `cmake --install` fail).
cmake -S "$root/scripts/subproject-check" -B "$release/subproject-install" -G Ninja \
  -DVESK_SOURCE_DIR="$root" -DCHECK_VESK_INSTALL=ON > /dev/null
plan=$(ninja -C "$release/subproject-install" -t commands all)
for wanted in vesk/libvesk.a "-o vesk/vesk-cyclet" "-o vesk/vesk-translate" "-o wgsl_to_spirv"; do
  if ! grep -qF -e "$wanted" <<< "$plan"; then
    echo "with VESK_INSTALL on, the subproject's all does not build $wanted" >&2
    exit 1
  fi
done
for program in vesk-cyclet vesk-translate; do
  if ! grep -qF "$program" "$release/subproject-install/vesk/cmake_install.cmake"; then
    echo "with VESK_INSTALL on, the subproject's install rules do not install $program" >&2
    exit 1
  fi
done
echo "vesk as a subproject with VESK_INSTALL on: the parent's all builds vesk-cyclet and vesk-translate, installed"
