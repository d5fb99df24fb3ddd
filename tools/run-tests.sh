#!/usr/bin/env bash
# Builds and runs every test: the native build (the publisher tool, its
# tests, the formats' tests and the layering check) next to the cross build,
# the formats' tests and fuzz targets under the sanitizers (build-fuzz/),
# then the launcher's tests under Wine.
# ctest arguments given here go to every ctest run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
started=$SECONDS
bash "$root/tools/install-deps.sh"
build="${VELMORA_BUILD_DIR:-$root/build}"
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
jobs="$(nproc)"

# The compiler cache, when there is one: paths below the checkout count
# relative to it, so another clone of the same sources finds what this one
# compiled.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$host_build" "${launcher[@]}" >/dev/null
cmake --build "$host_build" -j"$jobs"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs"

host_status=0
ctest --test-dir "$host_build" --output-on-failure -j"$jobs" "$@" || host_status=$?
# The formats under ASan and UBSan (clang): their native tests and every
# checked-in fuzz input as ctest tests, then each fuzz target for a few
# seconds (VELMORA_FUZZ_SECONDS, 0 to skip).
fuzz_build="${VELMORA_FUZZ_BUILD_DIR:-$build-fuzz}"
fuzz_seconds="${VELMORA_FUZZ_SECONDS:-3}"
export VELMORA_FUZZ_BUILD_DIR="$fuzz_build" VELMORA_FUZZ_JOBS="$jobs"
bash "$root/tools/fuzz.sh" --build-only
fuzz_status=0
ctest --test-dir "$fuzz_build" --output-on-failure -j"$jobs" "$@" || fuzz_status=$?
if [ "$fuzz_seconds" -gt 0 ]; then
  bash "$root/tools/fuzz.sh" "$fuzz_seconds" || fuzz_status=$?
fi
source "$root/tools/wine-session.sh"
# Under Wine a test process has, rarely, ended at once with no output at all
# (Wine failing to start it, not the test failing), so a failed test gets a
# second run; the ones that needed it are named at the end.
log="$build/ctest-last-run.log"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2 "$@" 2>&1 |
  tee "$log" || status=$?
rerun=$(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*\(Failed\|Exception\|Timeout\).*/\1/p' "$log" | sort -u)
if [ -n "$rerun" ]; then
  echo "failed once, then run again (see their first output above):" >&2
  echo "$rerun" | sed 's/^/  /' >&2
fi
[ "$host_status" -eq 0 ] || echo "native tests failed (see above)" >&2
[ "$fuzz_status" -eq 0 ] || echo "sanitized tests or fuzz targets failed (see above)" >&2
# The whole run's time, install and build included, for bench/tests.sh.
echo "$((SECONDS - started))" >"$build/run-tests-seconds"
echo "run-tests: $((SECONDS - started)) s"
[ "$host_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ] && [ "$status" -eq 0 ]
