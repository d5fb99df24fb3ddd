#!/usr/bin/env bash
# The download cap: the console front-end (velmora-update.exe, the engine's
# run as the window starts it) updates a release of 4 files of
# BENCH_CAP_MIB (16) MiB from nginx on loopback on 4 transfers with
# launcher.ini's MaxDownloadRate=BENCH_CAP_KBPS (2000); after a settling
# second the bytes that reach the game folder are measured over
# BENCH_CAP_SECONDS (20) and set against the cap (1 KB = 1,024 bytes).
# Target: the measured rate within 5 % of the cap.
# Usage: bash bench/cap.sh   (BENCH_CAP_KBPS, BENCH_CAP_SECONDS, BENCH_CAP_MIB)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kbps=${BENCH_CAP_KBPS:-2000}
seconds=${BENCH_CAP_SECONDS:-20}
mib=${BENCH_CAP_MIB:-16}
host_build="${VELMORA_HOST_BUILD_DIR:-${VELMORA_BUILD_DIR:-$root/build}-host}"
source "$root/bench/common.sh"
source "$root/tools/wine-session.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
console_pid=""
# The console first: it holds files in $work.
cap_end() {
  [ -z "$console_pid" ] || kill "$console_pid" 2>/dev/null || true
  [ -z "$console_pid" ] || wait "$console_pid" 2>/dev/null || true
  bench_end
}
trap cap_end EXIT
console="$build/velmora-update.exe"
[ -x "$console" ] || cmake --build "$build" --target velmora-update -j2 >/dev/null

mkdir -p "$work/build"
for i in 1 2 3 4; do head -c $((mib << 20)) /dev/urandom >"$work/build/part$i.pak"; done
echo "connections=4" >"$work/config.txt"
"$host_build/publisher/velmora-publish" "$work/build" "$work/www" --version 1 --no-objects \
  --config "$work/config.txt" >/dev/null
nginx_start "$work/www" 3600
mkdir -p "$work/game"
printf '[Launcher]\r\nUrl=%s\r\nMaxDownloadRate=%s\r\n' "$NGINX_URL" "$kbps" >"$work/game/launcher.ini"

# What has reached the game folder: the partial files and any finished.
game_bytes() { du -sb --apparent-size "$work/game" | cut -f1; }

"$build/wine-run.sh" "$console" --folder "$(winpath "$work/game")" >"$work/out" 2>&1 &
console_pid=$!
for _ in $(seq 600); do
  [ "$(find "$work/game" -name '*.tarndl' | wc -l)" -ge 4 ] && break
  sleep 0.1
done
sleep 1
from=$(game_bytes)
start=$(date +%s%N)
sleep "$seconds"
to=$(game_bytes)
end=$(date +%s%N)
measured=$(awk -v b=$((to - from)) -v ns=$((end - start)) 'BEGIN { printf "%.1f", b / 1024 / (ns / 1e9) }')
r=$(awk -v a="$measured" -v b="$kbps" 'BEGIN { printf "%.3f", a / b }')
echo "cap $kbps KB/s, 4 transfers, ${seconds} s: measured $measured KB/s, ratio $r"
bench_result "Download cap (4 transfers, ${seconds} s)" "measured rate" "$measured" "KB/s" \
  "MaxDownloadRate=" "$kbps" "$r" "0.95 to 1.05"
