#!/usr/bin/env bash
# Fresh installs through mirrors, from nginx on loopback, against the same
# install straight from nginx measured in the same run (bench_install run,
# a whole run of the engine each time):
#   direct:   Url= the good server;
#   dead:     Url= a closed port, Mirror1= the good server;
#   hanging:  Url= a closed port, Mirror1= a port that takes connections
#             and never answers, Mirror2= the good server.
# The site: BENCH_FILES (2,000) files of 1 to 65536 bytes and one of
# BENCH_MIB (256) MiB. Targets: dead at most 1.1 times direct; hanging at
# most the bound (10 s) plus 1.1 times direct.
# Usage: bash bench/mirrors.sh   (BENCH_FILES, BENCH_MIB, BENCH_ROUNDS=3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
files=${BENCH_FILES:-2000}
mib=${BENCH_MIB:-256}
rounds=${BENCH_ROUNDS:-3}
bound=10
source "$root/bench/common.sh"
bench_begin install

PYTHONPATH="$root/bench" python3 - "$work/www" "$files" "$mib" <<'PY'
import os, random, sys
from sites import publish_site
www, count, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(4712)
items = [("d%03d/file%06d.dat" % (i // 500, i), rng.randbytes(rng.randint(1, 65536)))
         for i in range(count)]
items.append(("big.bin", os.urandom(mib << 20)))
publish_site(www, "game", items)
PY
sync
nginx_start "$work/www" 3600
good="${NGINX_URL}game/"
dead="http://127.0.0.1:$(nginx_free_port)/"

# A port that takes connections into its backlog and never answers them.
hang_port=$(nginx_free_port)
timeout -k 5 3600 python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(256)
time.sleep(3600)' "$hang_port" &
hang_pid=$!
trap 'kill "$hang_pid" 2>/dev/null || true; bench_end' EXIT
hanging="http://127.0.0.1:$hang_port/"

run_once() {  # base URL, then mirrors
  rm -rf "$work/game" "$work/appdata"
  mkdir -p "$work/appdata"
  sync
  "$build/wine-run.sh" "$build/bench/bench_install.exe" run "$1" "$(winpath "$work/game")" \
    "$(winpath "$work/appdata")" "${@:2}"
}

declare -A took=([direct]="" [dead]="" [hanging]="")
for round in $(seq "$rounds"); do
  for mode in direct dead hanging; do
    case $mode in
      direct) args=("$good") ;;
      dead) args=("$dead" "$good") ;;
      hanging) args=("$dead" "$hanging" "$good") ;;
    esac
    out=$(run_once "${args[@]}") || { echo "$out"; echo "$mode failed" >&2; exit 1; }
    seconds=$(echo "$out" | field seconds)
    took[$mode]="${took[$mode]} $seconds"
    echo "round $round $mode: $seconds s"
  done
done
rm -rf "$work/game"

fastest() { printf '%s\n' "$@" | sort -g | head -n1; }
direct=$(fastest ${took[direct]})
dead_s=$(fastest ${took[dead]})
hang_s=$(fastest ${took[hanging]})
hang_rest=$(awk -v a="$hang_s" -v b="$bound" 'BEGIN { r = a - b; printf "%.3f", r < 0 ? 0 : r }')
echo
echo "Fresh install of $files files + $mib MiB through mirrors, best of $rounds rounds"
printf '%-58s %10s %7s\n' "" "seconds" "ratio"
printf '%-58s %10s\n' "straight from the server (baseline)" "$direct"
printf '%-58s %10s %7s\n' "  Url= closed port, good mirror next" "$dead_s" "$(ratio "$dead_s" "$direct")"
printf '%-58s %10s %7s\n' "  Url= closed, hanging mirror, good mirror (minus ${bound} s)" \
  "$hang_rest" "$(ratio "$hang_rest" "$direct")"
group="Mirrors: fresh install (best of $rounds)"
bench_result "$group" "Url= closed port, good mirror next" "$dead_s" "s" \
  "straight from the server" "$direct" "$(ratio "$dead_s" "$direct")" "<= 1.10"
bench_result "$group" "hanging mirror first, less the ${bound} s bound" "$hang_rest" "s" \
  "straight from the server" "$direct" "$(ratio "$hang_rest" "$direct")" "<= 1.10"
echo "all rounds: direct ${took[direct]} | dead ${took[dead]} | hanging ${took[hanging]}"
