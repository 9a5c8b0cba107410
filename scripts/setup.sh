#!/usr/bin/env bash
# Installs what the build needs and is missing (Debian packages only), then
# unpacks the SPIRV-Tools source matching the installed package. Packages that
# are already installed are left alone; nothing is downloaded twice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev spirv-tools spirv-headers
          libabsl-dev python3 dpkg-dev ccache glslang-tools clang-format libbenchmark-dev
          mesa-vulkan-drivers libvulkan-dev "$@")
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
