#!/usr/bin/env bash
# Fresh install figures from nginx on loopback into an empty game folder,
# against baselines measured in the same run:
#   small: BENCH_FILES (10,000) files of 1 to 4096 bytes, 500 to a folder;
#   big:   one file of BENCH_MIB (1024) MiB;
#   bigsha: the same file, its manifest with the sha256 line velmora-publish
#          writes, so the launcher (built without keys, like every bench)
#          checks its SHA-256 too: against the launcher on big, the cost of
#          the check alone.
# For each: the launcher's check and download passes with the cache write
# (bench_install pass), a bare loop of httpGet + fileSink into a partial
# file and a move (bare, the floor), and that loop with FlushFileBuffers
# before each move (bareflush, what making each file durable costs alone).
# The disk is synced before every run, so each starts with nothing dirty.
# Usage: bash bench/install.sh   (BENCH_FILES, BENCH_MIB, BENCH_ROUNDS=3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
files=${BENCH_FILES:-10000}
mib=${BENCH_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}
source "$root/bench/common.sh"
bench_begin install

# Both sites with their manifests, written natively.
PYTHONPATH="$root/bench" python3 - "$work/www" "$files" "$mib" <<'PY'
import os, random, sys
from sites import link_with_sha256, publish_site
www, count, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
site = lambda name, items: publish_site(www, name, items)
rng = random.Random(4711)
site("small", (("d%03d/file%06d.dat" % (i // 500, i), rng.randbytes(rng.randint(1, 4096)))
               for i in range(count)))
site("big", [("big.bin", os.urandom(mib << 20))])
link_with_sha256(www, "bigsha", "big")
PY
sync
cat "$work/www/big/client/big.bin" >/dev/null
nginx_start "$work/www" 7200

# One run of a mode into a fresh folder; prints its key=value lines.
install_once() {  # mode site
  rm -rf "$work/game" "$work/appdata"
  mkdir -p "$work/appdata"
  sync
  "$build/wine-run.sh" "$build/bench/bench_install.exe" "$1" "${NGINX_URL}$2/" \
    "$(winpath "$work/game")" "$(winpath "$work/appdata")"
}

declare -A rate
for site in small big; do
  for mode in pass bare bareflush; do
    rate[$site.$mode]=""
  done
done
unit_of() { [ "$1" = small ] && echo files_per_s || echo mib_per_s; }
for round in $(seq "$rounds"); do
  for site in small big; do
    for mode in pass bare bareflush; do
      out=$(install_once "$mode" "$site") || { echo "$out"; echo "$mode $site failed" >&2; exit 1; }
      value=$(echo "$out" | field "$(unit_of "$site")")
      rate[$site.$mode]="${rate[$site.$mode]} $value"
      echo "round $round $site $mode: $(echo "$out" | tr -d '\r' | tr '\n' ' ')"
    done
  done
  out=$(install_once pass bigsha) || { echo "$out"; echo "pass bigsha failed" >&2; exit 1; }
  rate[bigsha.pass]="${rate[bigsha.pass]:-} $(echo "$out" | field mib_per_s)"
  echo "round $round bigsha pass: $(echo "$out" | tr -d '\r' | tr '\n' ' ')"
done
rm -rf "$work/game"

echo
echo "Fresh install from nginx, best of $rounds rounds"
printf '%-52s %10s %7s\n' "" "rate" "ratio"
group="Fresh install from nginx (best of $rounds)"
for site in small big; do
  if [ "$site" = small ]; then label="$files files of 1-4096 bytes"; unit="files/s"
  else label="one file of $mib MiB"; unit="MiB/s"; fi
  pass=$(best ${rate[$site.pass]})
  bare=$(best ${rate[$site.bare]})
  flushed=$(best ${rate[$site.bareflush]})
  printf '%-52s %10s\n' "$label: bare download + move (baseline)" "$bare $unit"
  printf '%-52s %10s %7s\n' "  bare + FlushFileBuffers before each move" "$flushed $unit" \
    "$(ratio "$flushed" "$bare")"
  printf '%-52s %10s %7s\n' "  launcher: check, download, verify, flush, move" "$pass $unit" \
    "$(ratio "$pass" "$bare")"
  bench_result "$group" "$label, bare loop + FlushFileBuffers" "$flushed" "$unit" \
    "bare download + move" "$bare" "$(ratio "$flushed" "$bare")" ""
  bench_result "$group" "$label, launcher's install" "$pass" "$unit" \
    "bare download + move" "$bare" "$(ratio "$pass" "$bare")" ""
done
sha=$(best ${rate[bigsha.pass]})
plain=$(best ${rate[big.pass]})
printf '%-52s %10s %7s\n' "  launcher, SHA-256 checked too (target >= 0.95)" "$sha MiB/s" \
  "$(ratio "$sha" "$plain")"
bench_result "$group" "one file of $mib MiB, launcher's install with its SHA-256 checked" "$sha" \
  "MiB/s" "same launcher, manifest without sha256 lines" "$plain" "$(ratio "$sha" "$plain")" \
  ">= 0.95"
echo "all rounds: small ${rate[small.pass]} | ${rate[small.bare]} | ${rate[small.bareflush]}"
echo "            big ${rate[big.pass]} | ${rate[big.bare]} | ${rate[big.bareflush]}"
echo "            big with SHA-256 ${rate[bigsha.pass]}"
