#!/usr/bin/env bash
# Compressed transfers, each against its baseline in the same run:
#   wire:    a game-like build (bench/gamelike.py: DLLs, scripts, raw
#            textures and sounds, fonts, binary data, already-compressed
#            files), published with compression; the bytes nginx sent for a
#            fresh install against the sum of `zstd -3` of each file
#            (target: at most 1.1x);
#   line:    the same install through bench/line_proxy.py, one line of
#            100 Mbit/s that every connection shares, against the install
#            of the same build published with --no-compress (target: at
#            most 0.8x the time);
#   big:     one incompressible file of BENCH_MIB (1024) MiB published with
#            compression against the same published with --no-compress,
#            the launcher's install from nginx (target: at least 0.97x);
#   publish: velmora-publish of the game-like build into an empty folder,
#            with compression against --no-compress (target: at most 2x).
# Best of BENCH_ROUNDS (3) for each; the rounds interleave contenders.
# Usage: bash bench/compress.sh   (BENCH_GAME_MIB=400, BENCH_MIB, BENCH_ROUNDS)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${BENCH_ROUNDS:-3}
game_mib=${BENCH_GAME_MIB:-400}
mib=${BENCH_MIB:-1024}
line_bytes_per_s=12500000
source "$root/bench/common.sh"
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
tool="$host_build/publisher/velmora-publish"
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$host_build" >/dev/null
  cmake --build "$host_build" -j"$(nproc)" --target velmora-publish >/dev/null
fi
bench_begin install
proxy_pid=""
compress_end() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
  bench_end
}
trap compress_end EXIT

python3 "$root/bench/gamelike.py" "$work/game-build" "$game_mib"
game_bytes=$(find "$work/game-build" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
zstd_sum=$(find "$work/game-build" -type f -print0 |
  xargs -0 -n 200 -P "$(nproc)" sh -c 'for f; do zstd -3 -c -q "$f" | wc -c; done' sh |
  awk '{ s += $1 } END { print s }')
head -c $((mib << 20)) /dev/urandom >"$work/big.bin"
mkdir -p "$work/big-build" && mv "$work/big.bin" "$work/big-build/"
sync

# Publishing, timed: "wall cpu" seconds.
measure() {
  local TIMEFORMAT='%R %U %S' times
  sync
  times=$({ time "$@" >/dev/null; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.3f %.3f\n", f[1], f[2] + f[3] }'
}
min() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }
pub_z=""; pub_raw=""; pub_z_cpu=""; pub_raw_cpu=""
for round in $(seq "$rounds"); do
  rm -rf "$work/www/game-z" "$work/www/game-raw"
  read -r wall cpu < <(measure "$tool" "$work/game-build" "$work/www/game-z")
  pub_z=$(min "$wall" "$pub_z"); pub_z_cpu=$(min "$cpu" "$pub_z_cpu")
  read -r wall2 cpu2 < <(measure "$tool" --no-compress "$work/game-build" "$work/www/game-raw")
  pub_raw=$(min "$wall2" "$pub_raw"); pub_raw_cpu=$(min "$cpu2" "$pub_raw_cpu")
  echo "round $round publish: compressed $wall s (cpu $cpu), --no-compress $wall2 s (cpu $cpu2)"
done
"$tool" "$work/big-build" "$work/www/big-z" >/dev/null
"$tool" --no-compress "$work/big-build" "$work/www/big-raw" >/dev/null
rm -rf "$work/big-build"
published_z=$(du -sb "$work/www/game-z" | cut -f1)
published_raw=$(du -sb "$work/www/game-raw" | cut -f1)
nginx_start "$work/www" 7200

install_once() {  # base_url -> key=value lines
  rm -rf "$work/game" "$work/appdata"
  mkdir -p "$work/appdata"
  sync
  "$build/wine-run.sh" "$build/bench/bench_install.exe" pass "$1" \
    "$(winpath "$work/game")" "$(winpath "$work/appdata")"
}
sent_since() {  # line number of the access log -> body bytes sent after it
  tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -E 's/^"[^"]*" [0-9]+ ([0-9]+) .*/\1/' |
    awk '{ s += $1 } END { print s + 0 }'
}

# Wire bytes of one install, straight from nginx.
mark=$(wc -l <"$NGINX_ACCESS_LOG")
install_once "${NGINX_URL}game-z/" >/dev/null
wire=$(sent_since "$mark")
mark=$(wc -l <"$NGINX_ACCESS_LOG")
install_once "${NGINX_URL}game-raw/" >/dev/null
wire_raw=$(sent_since "$mark")

proxy_log="$work/proxy.out"
python3 "$root/bench/line_proxy.py" "127.0.0.1:$NGINX_PORT" "$line_bytes_per_s" 7200 \
  >"$proxy_log" &
proxy_pid=$!
for _ in $(seq 50); do [ -s "$proxy_log" ] && break; sleep 0.1; done
line_url="http://127.0.0.1:$(head -n1 "$proxy_log")/"

line_z=""; line_raw=""; big_z=""; big_raw=""
secs() { echo "$1" | field seconds; }
for round in $(seq "$rounds"); do
  out=$(install_once "${line_url}game-z/") || { echo "$out"; exit 1; }
  line_z="$line_z $(secs "$out")"
  out=$(install_once "${line_url}game-raw/") || { echo "$out"; exit 1; }
  line_raw="$line_raw $(secs "$out")"
  # Each goes first in every other round: the first install after the
  # line's runs starts with their writes still on the disk's mind.
  for site in $( [ $((round % 2)) -eq 1 ] && echo "big-z big-raw" || echo "big-raw big-z"); do
    out=$(install_once "${NGINX_URL}$site/") || { echo "$out"; exit 1; }
    if [ "$site" = big-z ]; then
      big_z="$big_z $(echo "$out" | field mib_per_s)"
    else
      big_raw="$big_raw $(echo "$out" | field mib_per_s)"
    fi
  done
  echo "round $round: 100 Mbit/s line ${line_z##* } s compressed, ${line_raw##* } s not;" \
    "$mib MiB incompressible ${big_z##* } vs ${big_raw##* } MiB/s"
done
rm -rf "$work/game"
fastest() { printf '%s\n' "$@" | sort -g | head -n1; }
lz=$(fastest $line_z); lr=$(fastest $line_raw)
bz=$(best $big_z); br=$(best $big_raw)
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }

echo
echo "Game-like build: $(mb "$game_bytes") MB in $(find "$work/game-build" -type f | wc -l) files," \
  "sum of zstd -3 per file $(mb "$zstd_sum") MB"
echo "Published: $(mb "$published_z") MB with compression, $(mb "$published_raw") MB without" \
  "(hard links counted once)"
printf '%-58s %12s %7s\n' "" value ratio
printf '%-58s %12s %7s\n' "wire bytes of a fresh install (target <= 1.1)" "$(mb "$wire") MB" \
  "$(ratio "$wire" "$zstd_sum")"
printf '%-58s %12s\n' "  same, published --no-compress" "$(mb "$wire_raw") MB"
printf '%-58s %12s %7s\n' "install over 100 Mbit/s, compressed (target <= 0.8)" "$lz s" \
  "$(ratio "$lz" "$lr")"
printf '%-58s %12s\n' "  same, published --no-compress" "$lr s"
printf '%-58s %12s %7s\n' "$mib MiB incompressible, compressed publish (>= 0.97)" "$bz MiB/s" \
  "$(ratio "$bz" "$br")"
printf '%-58s %12s\n' "  same, published --no-compress" "$br MiB/s"
printf '%-58s %12s %7s\n' "publishing with compression (target <= 2)" "$pub_z s" \
  "$(ratio "$pub_z" "$pub_raw")"
printf '%-58s %12s\n' "  publishing --no-compress" "$pub_raw s"
echo "all rounds: line $line_z | $line_raw; big $big_z | $big_raw"

group="Compressed transfers (best of $rounds)"
bench_result "$group" "game-like build, bytes on the wire for a fresh install" "$(mb "$wire")" MB \
  "sum of zstd -3 of each file" "$(mb "$zstd_sum")" "$(ratio "$wire" "$zstd_sum")" "<= 1.1"
bench_result "$group" "game-like build, install over a shared 100 Mbit/s line" "$lz" s \
  "published --no-compress" "$lr" "$(ratio "$lz" "$lr")" "<= 0.8"
bench_result "$group" "$mib MiB incompressible file, install" "$bz" MiB/s \
  "published --no-compress" "$br" "$(ratio "$bz" "$br")" ">= 0.97"
bench_result "$group" "publishing the game-like build with compression" "$pub_z" s \
  "--no-compress" "$pub_raw" "$(ratio "$pub_z" "$pub_raw")" "<= 2"
