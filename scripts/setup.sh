#!/usr/bin/env bash
# Installs what the build needs and is missing (Debian packages only), then
# unpacks the SPIRV-Tools source matching the installed package. Packages that
# are already installed are left alone; nothing is downloaded twice.
#
# Usage: scripts/setup.sh [--bench] [PACKAGE...]
#   --bench   also what the measuring scripts run: valgrind (scripts/spirv-reader-growth.sh)
#             and Node with npm (scripts/speed-ratio.sh)
#   PACKAGE   further Debian packages
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

extra=()
for arg in "$@"; do
  if [ "$arg" = --bench ]; then
    # By command, not by package: Node from another source brings its own npm.
    command -v valgrind > /dev/null || extra+=(valgrind)
    command -v node > /dev/null || extra+=(nodejs)
    command -v npm > /dev/null || extra+=(npm)
  else
    extra+=("$arg")
  fi
done
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev spirv-tools spirv-headers
          libabsl-dev python3 dpkg-dev ccache glslang-tools clang-format libbenchmark-dev
          mesa-vulkan-drivers libvulkan-dev ${extra[@]+"${extra[@]}"})
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

bash "$root/scripts/fetch-spirv-tools-source.sh"
