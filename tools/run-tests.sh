#!/usr/bin/env bash
# Builds the launcher and its tests and runs them all under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
build="${VELMORA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)"
source "$root/tools/wine-session.sh"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
