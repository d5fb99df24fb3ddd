#!/usr/bin/env bash
# Times one frame of the window (procedural backdrop and the demo's
# background picture, at 1000 x 620 and 1500 x 930) beside a full-window
# BitBlt of the same size, under Wine with Xvfb when there is no display.
#   bash bench/paint.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-${VELMORA_BUILD_DIR:-$root/build}}")
frames="${2:-31}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target bench_paint -j2 >/dev/null
source "$root/tools/wine-session.sh"
source "$root/bench/results.sh"
picture="Z:$(realpath "$root/tools/demo/art/bg.jpg" | tr / '\\')"
out=$("$build/wine-run.sh" "$build/bench/bench_paint.exe" "$picture" "$frames" | tr -d '\r')
echo "$out"
# Rows: client backdrop paint-ms blit-ms ratio
echo "$out" | awk '$1 ~ /^[0-9]+x[0-9]+$/ { print $1, $2, $3, $4, $5 }' |
  while read -r client backdrop paint blit ratio; do
    bench_result "Frame paint (median of $frames)" "paintScene $client, $backdrop backdrop" "$paint" \
      "ms" "one full-window BitBlt" "$blit" "${ratio%x}" ""
  done
