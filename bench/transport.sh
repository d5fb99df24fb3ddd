#!/usr/bin/env bash
# Transport figures against baselines measured in the same run:
#   fileMd5Hex over a file in the page cache vs md5sum on the same file;
#   httpGet + fileSink downloading from nginx on loopback vs a bare WinHTTP
#   read loop in the same Wine, with curl beside them;
#   the peak working set of the downloading process;
#   the CPU time of the launcher's window thread while it shows the same
#   download running on a worker thread, beside the worker's.
# Usage: bash bench/transport.sh   (BENCH_MIB=1024 file size, BENCH_ROUNDS=3;
# each figure is the best of the rounds, the rounds interleave the contenders)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mib=${BENCH_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}
source "$root/bench/common.sh"
bench_begin transport

run() { "$build/wine-run.sh" "$build/bench/bench_transport.exe" "$@"; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1048576 / s }'; }
seconds_now() { date +%s.%N; }

mkdir -p "$work/www"
big="$work/www/big.bin"
head -c $((mib << 20)) /dev/urandom >"$big"
bytes=$(stat -c %s "$big")
cat "$big" >/dev/null

# Digest.
md5sum_rates=() digest_rates=() hash_rates=() read_rates=()
for _ in $(seq "$rounds"); do
  start=$(seconds_now)
  reference=$(md5sum "$big" | cut -d' ' -f1)
  end=$(seconds_now)
  md5sum_rates+=("$(rate "$bytes" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")")
  out=$(run md5 "$(winpath "$big")")
  [ "$(echo "$out" | field digest)" = "$reference" ] || { echo "digest differs from md5sum" >&2; exit 1; }
  digest_rates+=("$(echo "$out" | field mib_per_s)")
  hash_rates+=("$(run crypthash "$mib" | field mib_per_s)")
  read_rates+=("$(run readfile "$(winpath "$big")" | field mib_per_s)")
done

# Download.
nginx_start "$work/www" 1800
url="${NGINX_URL}big.bin"
download_rates=() bare_rates=() curl_rates=() peaks=() before=()
ui_cpus=() worker_cpus=() window_rates=()
for _ in $(seq "$rounds"); do
  out=$(run download "$url" "$(winpath "$work/download.bin")")
  download_rates+=("$(echo "$out" | field mib_per_s)")
  peaks+=("$(echo "$out" | field after_peak_working_set_mib)")
  before+=("$(echo "$out" | field before_working_set_mib)")
  cmp -s "$big" "$work/download.bin" || { echo "download differs from the served file" >&2; exit 1; }
  rm -f "$work/download.bin"
  bare_rates+=("$(run winhttp "$url" "$(winpath "$work/bare.bin")" | field mib_per_s)")
  rm -f "$work/bare.bin"
  speed=$(curl -s -o "$work/curl.bin" -w '%{speed_download}' "$url")
  curl_rates+=("$(awk -v s="$speed" 'BEGIN { printf "%.1f", s / 1048576 }')")
  rm -f "$work/curl.bin"
  out=$(run window "$url" "$(winpath "$work/window.bin")" "$bytes")
  cmp -s "$big" "$work/window.bin" || { echo "windowed download differs from the served file" >&2; exit 1; }
  rm -f "$work/window.bin"
  ui_cpus+=("$(echo "$out" | field ui_cpu_seconds)")
  worker_cpus+=("$(echo "$out" | field worker_cpu_seconds)")
  window_rates+=("$(echo "$out" | field mib_per_s)")
done

md5sum_best=$(best "${md5sum_rates[@]}")
digest_best=$(best "${digest_rates[@]}")
bare_best=$(best "${bare_rates[@]}")
download_best=$(best "${download_rates[@]}")
peak_max=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n1)
middle() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
ui_cpu=$(middle "${ui_cpus[@]}")
worker_cpu=$(middle "${worker_cpus[@]}")

echo
echo "Transport figures: ${mib} MiB file, best of $rounds rounds"
printf '%-44s %10s %7s %8s\n' "" "MiB/s" "ratio" "target"
printf '%-44s %10s\n' "md5sum (baseline)" "$md5sum_best"
printf '%-44s %10s %7s %8s\n' "fileMd5Hex (CryptoAPI)" "$digest_best" \
  "$(ratio "$digest_best" "$md5sum_best")" ">= 0.90"
printf '%-44s %10s\n' "  CryptHashData alone, 1 MiB blocks in memory" "$(best "${hash_rates[@]}")"
printf '%-44s %10s\n' "  ReadFile alone, 1 MiB reads" "$(best "${read_rates[@]}")"
printf '%-44s %10s\n' "bare WinHTTP read loop (baseline)" "$bare_best"
printf '%-44s %10s %7s %8s\n' "httpGet + fileSink" "$download_best" \
  "$(ratio "$download_best" "$bare_best")" ">= 0.90"
printf '%-44s %10s\n' "curl, same file (for scale)" "$(best "${curl_rates[@]}")"
printf '%-44s %10s %7s %8s\n' "peak working set in the download (MiB)" "$peak_max" "" "<= 32"
printf '%-44s %10s\n' "  working set before the download (MiB)" "$(best "${before[@]}")"
printf '%-44s %10s\n' "UI thread CPU while the window shows it (s)" "$ui_cpu"
printf '%-44s %10s\n' "  worker thread CPU, same download (s)" "$worker_cpu"
echo
echo "all rounds: md5sum ${md5sum_rates[*]} | fileMd5Hex ${digest_rates[*]}"
echo "            bare ${bare_rates[*]} | httpGet ${download_rates[*]} | curl ${curl_rates[*]}"
echo "            windowed MiB/s ${window_rates[*]} | UI CPU ${ui_cpus[*]} | worker CPU ${worker_cpus[*]}"

group="Transport (${mib} MiB, best of $rounds)"
bench_result "$group" "fileMd5Hex (CryptoAPI), page cache" "$digest_best" "MiB/s" "md5sum" "$md5sum_best" \
  "$(ratio "$digest_best" "$md5sum_best")" ">= 0.90"
bench_result "$group" "httpGet + fileSink from nginx" "$download_best" "MiB/s" "bare WinHTTP loop" \
  "$bare_best" "$(ratio "$download_best" "$bare_best")" ">= 0.90"
bench_result "$group" "curl, same file (for scale)" "$(best "${curl_rates[@]}")" "MiB/s" "" "" "" ""
bench_result "$group" "peak working set during the download" "$peak_max" "MiB" "" "" "" "<= 32"
bench_result "$group" "UI thread CPU while the window shows the download (median)" "$ui_cpu" "s" \
  "worker thread CPU, same download" "$worker_cpu" "$(ratio "$ui_cpu" "$worker_cpu")" ""
