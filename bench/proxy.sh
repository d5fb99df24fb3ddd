#!/usr/bin/env bash
# The player's proxy: httpGet + fileSink (bench_transport download) of one
# file from nginx through Squid, set as the player's proxy in the per-user
# settings and caching nothing, against the same download with no proxy
# set, in the same Wine prefix (one of its own, so nothing else goes
# through Squid). Target: at least 0.9 of the direct rate.
# Usage: bash bench/proxy.sh   (BENCH_MIB=1024 file size, BENCH_ROUNDS=3;
# each figure is the best of the rounds, the rounds interleave the two)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mib=${BENCH_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}
source "$root/bench/common.sh"
source "$root/tests/support/squid.sh"
source "$root/tests/support/player_proxy.sh"
bench_begin transport
export VELMORA_WINEPREFIX="$work/wineprefix" VELMORA_WINE="$build/wine-run.sh"
trap 'WINEPREFIX="$VELMORA_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true; squid_stop; bench_end' EXIT

mkdir -p "$work/www"
big="$work/www/big.bin"
head -c $((mib << 20)) /dev/urandom >"$big"
cat "$big" >/dev/null
nginx_start "$work/www" 1800
squid_start 1800
# Squid on 127.0.0.1, the server by name: Wine sends a proxy of the same
# host name the bare path, which Squid refuses.
url="http://localhost:$NGINX_PORT/big.bin"

download() {  # -> MiB/s; the file must arrive whole
  local out
  out=$("$VELMORA_WINE" "$build/bench/bench_transport.exe" download "$url" "$(winpath "$work/download.bin")")
  cmp -s "$big" "$work/download.bin" || { echo "download differs from the served file" >&2; exit 1; }
  rm -f "$work/download.bin"
  echo "$out" | field mib_per_s
}
curl_rate() {  # [proxy] -> MiB/s of curl, the floor of a bare client
  local speed
  speed=$(curl -s -o /dev/null ${1:+-x "$1"} -w '%{speed_download}' "$url")
  awk -v s="$speed" 'BEGIN { printf "%.1f", s / 1048576 }'
}
proxied_count() { grep -c "^200 GET $url\$" "$SQUID_ACCESS_LOG" || true; }

direct_rates=() proxied_rates=() curl_direct=() curl_proxied=()
for _ in $(seq "$rounds"); do
  curl_direct+=("$(curl_rate)")
  curl_proxied+=("$(curl_rate "$SQUID_PROXY")")
  player_proxy_clear
  before=$(proxied_count)
  direct_rates+=("$(download)")
  [ "$(proxied_count)" -eq "$before" ] || { echo "the direct download went through Squid" >&2; exit 1; }
  player_proxy_set "$SQUID_PROXY" ""
  proxied_rates+=("$(download)")
  [ "$(proxied_count)" -eq $((before + 1)) ] || { echo "the download did not go through Squid" >&2; exit 1; }
done
player_proxy_clear

direct_best=$(best "${direct_rates[@]}")
proxied_best=$(best "${proxied_rates[@]}")
echo
echo "The player's proxy: ${mib} MiB file, best of $rounds rounds"
printf '%-44s %10s %7s %8s\n' "" "MiB/s" "ratio" "target"
printf '%-44s %10s\n' "httpGet + fileSink, no proxy set (baseline)" "$direct_best"
printf '%-44s %10s %7s %8s\n' "the same through Squid as the player's proxy" "$proxied_best" \
  "$(ratio "$proxied_best" "$direct_best")" ">= 0.90"
# The floor: what Squid itself carries on this machine, to a bare client.
curl_direct_best=$(best "${curl_direct[@]}")
curl_proxied_best=$(best "${curl_proxied[@]}")
printf '%-44s %10s\n' "floor: curl, no proxy" "$curl_direct_best"
printf '%-44s %10s %7s\n' "floor: curl through the same Squid" "$curl_proxied_best" \
  "$(ratio "$curl_proxied_best" "$curl_direct_best")"
echo
echo "all rounds: direct ${direct_rates[*]} | through Squid ${proxied_rates[*]}"
echo "curl rounds: direct ${curl_direct[*]} | through Squid ${curl_proxied[*]}"

bench_result "The player's proxy (${mib} MiB, best of $rounds)" \
  "httpGet + fileSink through Squid as the player's proxy" "$proxied_best" "MiB/s" \
  "same download, no proxy set" "$direct_best" "$(ratio "$proxied_best" "$direct_best")" ">= 0.90"
bench_result "The player's proxy (${mib} MiB, best of $rounds)" \
  "floor: curl through the same Squid" "$curl_proxied_best" "MiB/s" \
  "curl, no proxy" "$curl_direct_best" "$(ratio "$curl_proxied_best" "$curl_direct_best")" ""
