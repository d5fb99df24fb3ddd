#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang's libFuzzer, under ASan and
# UBSan) in build-fuzz/ and runs them one after the other.
#   tools/fuzz.sh [SECONDS] [TARGET...]   each target SECONDS long (60 unless
#                                         given), from its checked-in corpus
#   tools/fuzz.sh --corpus-only [TARGET...]  every checked-in input once
#   tools/fuzz.sh --build-only
# Prints per target the executions per second, the edges covered and
# whether it crashed; fails when one did. What a run adds to a corpus stays
# in build-fuzz/corpus/ for the next; an input that crashes is written to
# build-fuzz/crashes/: keep it in tests/fuzz/crashes/<target>/ with the fix.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELMORA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
fuzz="$root/tests/fuzz"

mode=timed
seconds=60
case "${1:-}" in
  --corpus-only) mode=corpus; shift ;;
  --build-only) mode=build; shift ;;
  ''|*[!0-9]*) ;;
  *) seconds=$1; shift ;;
esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$fuzz"/targets/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVELMORA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${VELMORA_FUZZ_JOBS:-2}" >/dev/null
[ "$mode" != build ] || exit 0

binary() {
  echo "$build/tests/fuzz/fuzz-$1"
}

failed=0
if [ "$mode" = corpus ]; then
  for target in "${targets[@]}"; do
    bash "$fuzz/replay.sh" "$(binary "$target")" "$fuzz/corpus/$target" \
      "$fuzz/crashes/$target" || failed=$((failed + 1))
  done
  echo "fuzz corpus: $((${#targets[@]} - failed)) passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

mkdir -p "$build/logs" "$build/crashes"
printf '%-14s %12s %8s  %s\n' target "execs/s" edges result
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  folders=("$build/corpus/$target" "$fuzz/corpus/$target")
  [ -d "$fuzz/crashes/$target" ] && folders+=("$fuzz/crashes/$target")
  log="$build/logs/$target.log"
  status=0
  "$(binary "$target")" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -rss_limit_mb=2048 -artifact_prefix="$build/crashes/$target-" "${folders[@]}" \
    >"$log" 2>&1 || status=$?
  # A target that fails on its first inputs prints no coverage.
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$log" | tail -1)
  result=ok
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    result="CRASHED: $(sed -n 's/.*Test unit written to //p' "$log" | tail -1) (log: $log)"
  fi
  printf '%-14s %12s %8s  %s\n' "$target" "${rate:-?}" "${edges:-?}" "$result"
done
echo "fuzz ${seconds}s each: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
