#!/usr/bin/env bash
# The launcher's decoding of a compressed object under Wine on one core
# (bench_zstd.exe: game-like bytes built in memory, compressed as the
# publisher does, decoded through the launcher's stream in the pieces a
# download hands over) against native `zstd -d` of the same object on the
# same core; target: at least 500 MiB/s of decoded output.
# Usage: bash bench/zstd.sh   (BENCH_ZSTD_MIB=256, BENCH_ROUNDS=3, BENCH_CORE=0)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
mib=${BENCH_ZSTD_MIB:-256}
rounds=${BENCH_ROUNDS:-3}
core=${BENCH_CORE:-0}
bench_begin zstd

object="$work/game.zst"
out=$(taskset -c "$core" "$build/wine-run.sh" "$build/bench/bench_zstd.exe" "$mib" "$rounds" \
  "$(winpath "$object")")
echo "$out" | tr -d '\r'
rate=$(echo "$out" | field decode_mib_per_s)
file_ratio=$(echo "$out" | field ratio)

native=""
for _ in $(seq "$rounds"); do
  start=$(date +%s.%N)
  taskset -c "$core" zstd -q -d -c "$object" >/dev/null
  end=$(date +%s.%N)
  native=$(best $native "$(awk -v a="$start" -v b="$end" -v m="$mib" 'BEGIN { printf "%.1f", m / (b - a) }')")
done

echo
echo "input: $mib MiB of text, number tables, sparse records and random bytes (1:1:1:1), compressed $file_ratio:1 at level 3 in 1 MiB frames"
echo "native zstd -d, one core:            $native MiB/s"
echo "the launcher under Wine, one core:   $rate MiB/s (target 500)"
group="Decompression ($mib MiB game-like, one core, best of $rounds)"
bench_result "$group" "the launcher's zstd stream under Wine" "$rate" "MiB/s" "native zstd -d" \
  "$native" "$(ratio "$rate" "$native")" ">= 500 MiB/s"
