#!/usr/bin/env bash
# Unpacks Debian's libzstd source package, at the version bookworm ships, into
# third_party/zstd: the launcher's decoder is built from it with MinGW. apt
# works from a private state folder here, so the machine's own package
# sources and lists stay as they are. Does nothing when it is already there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version="1.5.4+dfsg2-5"
target="$root/third_party/zstd"
stamp="$target/.debian-version"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$work/sources.list" <<SOURCES
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
SOURCES
apt_private=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State="$work" -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work"
  -o Dir::State::Status=/var/lib/dpkg/status -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_private[@]}" -q update >/dev/null
# dpkg-source checks the signature of the .dsc against Debian's keys.
(cd "$work" && apt-get "${apt_private[@]}" -q source "libzstd=$version" >/dev/null)
src=$(find "$work" -maxdepth 1 -type d -name 'libzstd-*' | head -1)
[ -f "$src/build/cmake/CMakeLists.txt" ] || { echo "fetch-zstd: no CMake build in $src" >&2; exit 1; }
rm -rf "$target"
mkdir -p "$(dirname "$target")"
mv "$src" "$target"
echo "$version" >"$stamp"
echo "fetch-zstd: libzstd $version in $target"
