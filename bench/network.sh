#!/usr/bin/env bash
# Fresh installs over the network (the launcher's check and download passes
# with the cache write, bench_install pass) against baselines measured in
# the same run:
#   latency: 300 files of 4 KiB through bench/delay_proxy.py, which waits
#            20 ms before it forwards each request to nginx, with 1, 2, 4
#            and 8 connections, against the floor of a client that asks for
#            one file at a time (300 x 20 ms; target: at most 0.35 of it
#            with the default of 4);
#   many:    10,000 files of 1 to 8 KiB from nginx, against one curl
#            fetching the same URLs one after another (target: at most 4x),
#            and against a bare WinHTTP loop of 4 threads through one
#            session (httpGet into a file and a move, nothing else): the
#            platform's own floor under Wine;
#   https:   1,000 files of 1 to 8 KiB over https against the same over
#            http from the same nginx (target: at most 1.3x);
#   memory:  the peak working set of an install of 24 files of 8 MiB and
#            1,000 small ones with 8 transfers (target: at most 32 MiB).
# Each figure is the best of the rounds; the rounds interleave contenders.
# Usage: bash bench/network.sh   (BENCH_ROUNDS=3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${BENCH_ROUNDS:-3}
delay_ms=20
source "$root/bench/common.sh"
source "$root/tests/support/tls.sh"
bench_begin install
if [ ! -x "$build/tests/TrustRoot.exe" ]; then
  cmake --build "$build" --target TrustRoot -j2 >/dev/null
fi
proxy_pid=""
ca=""
network_end() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
  [ -n "$ca" ] && "$build/wine-run.sh" "$build/tests/TrustRoot.exe" remove "$(winpath "$ca")" \
    >/dev/null 2>&1 || true
  bench_end
}
trap network_end EXIT

PYTHONPATH="$root/bench" python3 - "$work/www" <<'PY'
import random, sys
from sites import publish_site
www = sys.argv[1]
site = lambda name, items: publish_site(www, name, items)
rng = random.Random(4713)
small = lambda n: [("d%03d/file%06d.dat" % (i // 500, i), rng.randbytes(rng.randint(1024, 8192)))
                   for i in range(n)]
site("latency", [("f%03d.dat" % i, rng.randbytes(4096)) for i in range(300)])
site("many", small(10000))
site("tls", small(1000))
site("memory", [("big/part%02d.pak" % i, rng.randbytes(8 << 20)) for i in range(24)] + small(1000))
PY
sync

tls="$work/tls"
make_test_certificates "$tls" localhost
"$build/wine-run.sh" "$build/tests/TrustRoot.exe" add "$(winpath "$tls/ca.pem")" >/dev/null
ca="$tls/ca.pem"

# One install of SITE from BASE_URL into a fresh folder with CONNECTIONS;
# prints its key=value lines.
install_once() {  # base-url site connections
  rm -rf "$work/game" "$work/appdata"
  mkdir -p "$work/appdata"
  sync
  "$build/wine-run.sh" "$build/bench/bench_install.exe" pass "$1$2/" \
    "$(winpath "$work/game")" "$(winpath "$work/appdata")" "$3"
}
seconds_of() { install_once "$@" | field seconds; }

# The bare WinHTTP loop over SITE with THREADS threads and one session.
bare_seconds() {  # base-url site threads
  rm -rf "$work/game"
  sync
  "$build/wine-run.sh" "$build/bench/bench_install.exe" bareshared "$1$2/" \
    "$(winpath "$work/game")" "$3" | field seconds
}

# curl fetching SITE's URLs one after another in one process, into files.
curl_once() {  # base-url site
  rm -rf "$work/curl"
  mkdir -p "$work/curl"
  sed "s|.*|url = \"$1$2/&\"\noutput = \"$work/curl/&\"|" "$work/www/$2.urls" >"$work/curl.cfg"
  sync
  local start end
  start=$(date +%s.%N)
  curl -sf --create-dirs -K "$work/curl.cfg"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

least() { printf '%s\n' "$@" | sort -g | head -n1; }

declare -A runs
for round in $(seq "$rounds"); do
  nginx_start "$work/www" 1800
  exec 3< <(python3 "$root/bench/delay_proxy.py" "127.0.0.1:$NGINX_PORT" "$delay_ms" 1500)
  proxy_pid=$!
  read -r proxy_port <&3
  for n in 1 2 4 8; do
    runs[latency.$n]+=" $(seconds_of "http://127.0.0.1:$proxy_port/" latency "$n")"
  done
  kill "$proxy_pid" 2>/dev/null || true
  proxy_pid=""
  runs[many.pass]+=" $(seconds_of "$NGINX_URL" many 4)"
  runs[many.curl]+=" $(curl_once "$NGINX_URL" many)"
  runs[many.bare]+=" $(bare_seconds "$NGINX_URL" many 4)"
  runs[tls.http]+=" $(seconds_of "$NGINX_URL" tls 4)"
  out=$(install_once "$NGINX_URL" memory 8)
  runs[memory.peak]+=" $(echo "$out" | field peak_working_set_mib)"
  nginx_stop
  NGINX_TLS_CERT="$tls/localhost.pem" NGINX_TLS_KEY="$tls/localhost.key" nginx_start "$work/www" 1800
  runs[tls.https]+=" $(seconds_of "$NGINX_URL" tls 4)"
  nginx_stop
  echo "round $round: latency 1/2/4/8 ${runs[latency.1]##* } ${runs[latency.2]##* }" \
    "${runs[latency.4]##* } ${runs[latency.8]##* } s; many ${runs[many.pass]##* } s," \
    "curl ${runs[many.curl]##* } s, bare WinHTTP ${runs[many.bare]##* } s; http ${runs[tls.http]##* } s, https ${runs[tls.https]##* } s;" \
    "peak ${runs[memory.peak]##* } MiB"
done
rm -rf "$work/game" "$work/curl"

floor=$(awk -v d="$delay_ms" 'BEGIN { printf "%.3f", 300 * d / 1000 }')
group="Network installs (best of $rounds)"
echo
echo "Fresh installs over the network, best of $rounds rounds"
printf '%-60s %9s %7s %8s\n' "" "seconds" "ratio" "target"
printf '%-60s %9s\n' "one file at a time behind ${delay_ms} ms: 300 x ${delay_ms} ms (floor)" "$floor"
for n in 1 2 4 8; do
  s=$(least ${runs[latency.$n]})
  target=""
  [ "$n" = 4 ] && target="<= 0.35"
  printf '%-60s %9s %7s %8s\n' "  300 files of 4 KiB behind ${delay_ms} ms, connections=$n" "$s" \
    "$(ratio "$s" "$floor")" "$target"
  bench_result "$group" "300 files of 4 KiB behind ${delay_ms} ms per request, connections=$n" \
    "$s" "s" "one at a time: 300 x ${delay_ms} ms" "$floor" "$(ratio "$s" "$floor")" "$target"
done
curl_s=$(least ${runs[many.curl]})
pass_s=$(least ${runs[many.pass]})
printf '%-60s %9s\n' "10,000 files of 1-8 KiB: curl, one after another (baseline)" "$curl_s"
printf '%-60s %9s %7s %8s\n' "  launcher's install, connections=4" "$pass_s" \
  "$(ratio "$pass_s" "$curl_s")" "<= 4"
bench_result "$group" "10,000 files of 1-8 KiB from nginx, launcher's install" "$pass_s" "s" \
  "one curl, URLs one after another" "$curl_s" "$(ratio "$pass_s" "$curl_s")" "<= 4"
bare_s=$(least ${runs[many.bare]})
printf '%-60s %9s %7s\n' "  bare WinHTTP loop, 4 threads, one session (Wine's floor)" "$bare_s" \
  "$(ratio "$bare_s" "$curl_s")"
printf '%-60s %9s %7s\n' "  launcher's install per that bare loop" "" "$(ratio "$pass_s" "$bare_s")"
bench_result "$group" "10,000 files of 1-8 KiB, bare WinHTTP loop (4 threads, one session)" \
  "$bare_s" "s" "one curl, URLs one after another" "$curl_s" "$(ratio "$bare_s" "$curl_s")" ""
bench_result "$group" "10,000 files of 1-8 KiB from nginx, launcher's install" "$pass_s" "s" \
  "bare WinHTTP loop, 4 threads, one session" "$bare_s" "$(ratio "$pass_s" "$bare_s")" ""
http_s=$(least ${runs[tls.http]})
https_s=$(least ${runs[tls.https]})
printf '%-60s %9s\n' "1,000 files of 1-8 KiB over http (baseline)" "$http_s"
printf '%-60s %9s %7s %8s\n' "  the same over https" "$https_s" "$(ratio "$https_s" "$http_s")" \
  "<= 1.3"
bench_result "$group" "1,000 files of 1-8 KiB over https" "$https_s" "s" "the same over http" \
  "$http_s" "$(ratio "$https_s" "$http_s")" "<= 1.3"
peak=$(printf '%s\n' ${runs[memory.peak]} | sort -g | tail -n1)
printf '%-60s %9s %7s %8s\n' "peak working set, 24 x 8 MiB + 1,000 small, 8 transfers (MiB)" \
  "$peak" "" "<= 32"
bench_result "$group" "peak working set of an install with 8 transfers (highest round)" "$peak" \
  "MiB" "" "" "" "<= 32"
echo "all rounds:"
for key in latency.1 latency.2 latency.4 latency.8 many.pass many.curl many.bare tls.http tls.https memory.peak; do
  echo "  $key:${runs[$key]}"
done
