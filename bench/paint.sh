#!/usr/bin/env bash
# Times the window's frames (procedural backdrop and the demo's background
# picture, at 1000 x 620 and 1500 x 930) beside a full-window BitBlt of the
# same size, under Wine with Xvfb when there is no display: the straight
# paint of the whole scene; a progress change and a hover change as the
# paint handler's own work, inside WM_PAINT and as the whole round through
# the real window; a WM_PAINT that draws nothing, and what the frame adds
# to it; and the rebuild after a new background. The 2x targets are on the
# handler's own work: under Wine an empty WM_PAINT alone costs more.
#   bash bench/paint.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-${VELMORA_BUILD_DIR:-$root/build}}")
frames="${2:-31}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target bench_paint -j2 >/dev/null
source "$root/tools/wine-session.sh"
source "$root/bench/results.sh"
art="Z:$(realpath "$root/tools/demo/art" | tr / '\\')"
out=$("$build/wine-run.sh" "$build/bench/bench_paint.exe" "$art" "$frames" | tr -d '\r')
echo "$out"
# Rows: client backdrop frame ms blit-ms ratio. The rebuild's baseline is
# the straight paint of the same size and backdrop.
echo "$out" | awk '$1 ~ /^[0-9]+x[0-9]+$/ { print $1, $2, $3, $4, $5, $6 }' |
  while read -r client backdrop frame ms blit ratio; do
    group="Window frames (median of $frames)"
    what=""
    target="<= 2"
    case "$frame" in
      straight) what="straight paint of the whole scene"; target="" ;;
      steady-work) what="progress frame, the paint handler's own work" ;;
      steady-paint|hover-paint)
        # Wine's own BeginPaint and EndPaint cost several BitBlts before
        # anything is drawn (the empty-paint row): the target is on the
        # handler's own work, and these rows show what the platform adds.
        kind="progress frame"
        [ "$frame" = hover-paint ] && kind="hover frame"
        empty=$(echo "$out" | awk -v c="$client" '$1 == c && $3 == "empty-paint" { print $4 }')
        label="$kind, inside WM_PAINT (BeginPaint to EndPaint), $client, $backdrop"
        bench_result "$group" "$label" "$ms" "ms" "one full-window BitBlt" "$blit" "${ratio%x}" ""
        # Both are medians of their own frames: a difference below 0 is noise.
        above=$(awk -v a="$ms" -v e="$empty" 'BEGIN { d = a - e; printf "%.3f", d < 0 ? 0 : d }')
        bench_result "$group" "$kind, inside WM_PAINT beyond an empty WM_PAINT (0: within its spread), $client, $backdrop" \
          "$above" "ms" "one full-window BitBlt" "$blit" \
          "$(awk -v a="$above" -v b="$blit" 'BEGIN { printf "%.1f", a / b }')" ""
        continue ;;
      steady-round) what="progress frame, whole round (WM_STATE_CHANGED, UpdateWindow)"; target="" ;;
      hover-work) what="hover frame (link 1 on, off), the paint handler's own work" ;;
      hover-round) what="hover frame, whole round (WM_MOUSEMOVE, UpdateWindow)"; target="" ;;
      empty-paint) what="a WM_PAINT that draws nothing (the platform's floor)"; target="" ;;
      new-bg-round) what="new background, whole round with the first frame"; target="" ;;
      rebuild)
        straight=$(echo "$out" | awk -v c="$client" -v b="$backdrop" \
          '$1 == c && $2 == b && $3 == "straight" { print $4 }')
        bench_result "$group" "rebuild of the scene cache (new background), $client, $backdrop" "$ms" "ms" \
          "straight paint of the whole scene" "$straight" \
          "$(awk -v a="$ms" -v b="$straight" 'BEGIN { printf "%.2f", a / b }')" "<= 1"
        continue ;;
    esac
    label="$what, $client"
    [ "$backdrop" = "-" ] || label="$label, $backdrop"
    bench_result "$group" "$label" "$ms" "ms" "one full-window BitBlt" "$blit" "${ratio%x}" "$target"
  done
