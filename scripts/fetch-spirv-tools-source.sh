#!/usr/bin/env bash
# Fetches the Debian source package of the installed spirv-tools into
# .cache/ (ignored by git). The SPIR-V reader needs SPIRV-Tools' internal
# headers (the in-memory module and its analyses), which the binary package
# does not ship. The machine's own apt lists are left untouched: a private
# source list (deb-src twins of the machine's own deb entries) and private
# state directories are used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
version=$(dpkg-query -W -f='${Version}' spirv-tools)
upstream=${version%-*}
upstream=${upstream#*:}
dest="$cache/spirv-tools-$version"
if [ -f "$dest/.complete" ]; then
  exit 0
fi
mkdir -p "$cache/apt/lists/partial" "$cache/apt/archives/partial" "$cache/download"
srclist="$cache/apt/sources.list"
srcparts="$cache/apt/sources.list.d"
mkdir -p "$srcparts"
: > "$srclist"
rm -f "$srcparts"/*
# Turn every binary entry of the machine's apt configuration into a source entry.
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$srclist"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$srclist"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$srcparts/$(basename "$f")"
done
aptopts=(-o "Dir::Etc::sourcelist=$srclist" -o "Dir::Etc::sourceparts=$srcparts"
         -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache::Archives=$cache/apt/archives"
         -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Get::List-Cleanup=0")
apt-get -qq "${aptopts[@]}" update
chmod 777 "$cache/download" "$cache/apt/archives/partial" 2>/dev/null || true
cd "$cache/download"
apt-get -qq "${aptopts[@]}" source --download-only "spirv-tools=$version"
dsc=$(ls spirv-tools_*.dsc | head -n 1)
got=$(sed -n 's/^Version: //p' "$dsc")
if [ "$got" != "$version" ]; then
  echo "spirv-tools source version $got does not match the installed $version" >&2
  exit 1
fi
rm -rf "$dest.tmp"
dpkg-source --no-check -x "$dsc" "$dest.tmp" > /dev/null
rm -rf "$dest"
mv "$dest.tmp" "$dest"
touch "$dest/.complete"
echo "spirv-tools $version source in $dest"
