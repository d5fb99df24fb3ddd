#!/usr/bin/env bash
# Builds and runs every test: the native build (the publisher tool and its
# tests) next to the cross build, then the launcher's tests under Wine.
# ctest arguments given here go to both runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
build="${VELMORA_BUILD_DIR:-$root/build}"
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
jobs="$(nproc)"

cmake -S "$root" -B "$host_build" >/dev/null
cmake --build "$host_build" -j"$jobs"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"$jobs"

host_status=0
ctest --test-dir "$host_build" --output-on-failure -j"$jobs" "$@" || host_status=$?
source "$root/tools/wine-session.sh"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" || status=$?
[ "$host_status" -eq 0 ] || echo "native tests failed (see above)" >&2
[ "$host_status" -eq 0 ] && [ "$status" -eq 0 ]
