#!/usr/bin/env bash
# usage: tools/kill-campaign.sh N [SEED]
# N hard kills (SIGKILL of the Wine processes) of the launcher's engine at
# seeded random moments, over every kind of update against nginx on
# loopback: several transfers at once, a big file written in blocks, an
# archive built from chunks, a self-update of the window launcher, and a
# repair run. After each kill every file holds its old or its new content,
# the state cache vouches for nothing false and the next run completes; see
# tests/support/kill_campaign.py. Prints the kills per kind and the
# failures, and exits non-zero on any failure. The same SEED replays a
# campaign (default: the time).
#
# Uses the cross build in $VELMORA_BUILD (default build/) and the publisher
# of the native one beside it; starts its own Wine session unless run from
# a test, where one is on.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n 2p "$0" >&2; exit 2; }
kills=$1
seed=${2:-$(date +%s)}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELMORA_SOURCE="${VELMORA_SOURCE:-$root}"
export VELMORA_BUILD="${VELMORA_BUILD:-$root/build}"
own_session=0
if [ -z "${VELMORA_WINE:-}" ]; then
  build=$VELMORA_BUILD
  source "$root/tools/wine-session.sh"
  export VELMORA_WINE="$VELMORA_BUILD/wine-run.sh"
  own_session=1
fi
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
on_exit nginx_stop
[ "$own_session" = 0 ] || on_exit velmora_session_end
unset VELMORA_E2E_GAME

# Two releases: small files that all change, one added; a big file that is
# new throughout (downloaded whole, in blocks); an archive patched in a few
# places (built from chunks of the old copy).
python3 - "$e2e_dir" <<'PY'
import os, random, sys
work = sys.argv[1]
MiB = 1 << 20
archive = random.Random(7).randbytes(12 * MiB)
for release in (1, 2):
    rng = random.Random(release)
    def put(rel, data):
        path = os.path.join(work, "build%d" % release, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(data)
    for i in range(40):
        put("data/small/part%02d.bin" % i, rng.randbytes(rng.randint(1, 20000)))
    put("data/empty.dat", b"")
    put("Val d\u00e9sert/map 1.txt", b"release %d\n" % release)
    put("data/big.pak", rng.randbytes(24 * MiB))
    patched = bytearray(archive)
    if release == 2:
        patched[8 * MiB:8 * MiB + 65536] = rng.randbytes(65536)
        patched[2 * MiB:2 * MiB] = rng.randbytes(128 * 1024)
        put("data/added.bin", rng.randbytes(5000))
    put("data/archive.pak", bytes(patched))
PY
printf 'title=Kill campaign\r\nconnections=4\r\n' >"$e2e_dir/config.txt"
# The self-update site: the small files and a newer launcher (the same
# program with bytes appended).
cp "$VELMORA_BUILD/Velmora.exe" "$e2e_dir/Velmora-1.exe"
cp "$VELMORA_BUILD/Velmora.exe" "$e2e_dir/Velmora-2.exe"
printf 'a newer build' >>"$e2e_dir/Velmora-2.exe"
for n in 1 2; do
  publish_tree "$e2e_dir/build$n" "$e2e_dir/site/whole$n" --version $n --config "$e2e_dir/config.txt"
  mkdir -p "$e2e_dir/small$n"
  cp -a "$e2e_dir/build$n/data" "$e2e_dir/small$n/"
  rm "$e2e_dir/small$n/data/big.pak" "$e2e_dir/small$n/data/archive.pak"
  publish_tree "$e2e_dir/small$n" "$e2e_dir/site/self$n" --version $n \
    --config "$e2e_dir/config.txt" --launcher "$e2e_dir/Velmora-$n.exe"
done
# Slow enough that kills land inside the big file and beside other files.
NGINX_LIMIT_RATE=${VELMORA_KILL_RATE:-24m} nginx_start "$e2e_dir/site" $((kills * 10 + 600))

site() { echo "${NGINX_URL}$1/=$e2e_dir/site/$1"; }
status=0
python3 "$VELMORA_SOURCE/tests/support/kill_campaign.py" "$VELMORA_WINE" "$VELMORA_BUILD" \
  "$e2e_dir/run" "$kills" "$seed" "$(site whole1)" "$(site whole2)" "$(site self1)" \
  "$(site self2)" || status=$?
if [ "$status" -ne 0 ] && [ "${VELMORA_KEEP_E2E:-0}" != 1 ]; then
  echo "(VELMORA_KEEP_E2E=1 keeps $e2e_dir and the folders of failed rounds)" >&2
fi
exit "$status"
