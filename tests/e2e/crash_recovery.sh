#!/usr/bin/env bash
# Hard kills of the launcher at random moments of an update from one
# release to the next; see tests/support/crash_recovery.py.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
on_exit nginx_stop

# Two releases of one game: the second changes every file and adds one, so
# every file of the run is downloaded, verified and moved into place. Its
# archives of 4 MiB and more are patches of the first release's: they are
# built by chunks from the old copies.
python3 - "$e2e_dir" <<'PY'
import os, random, sys
work = sys.argv[1]
archives = [random.Random(10 + i).randbytes(6 * 1024 * 1024 + i) for i in range(2)]
for release in (1, 2):
    rng = random.Random(release)
    root = os.path.join(work, "build%d" % release)
    def put(rel, data):
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(data)
    for i in range(160):
        put("data/small/part%03d.bin" % i, rng.randbytes(rng.randint(1, 24000)))
    for i in range(3):
        put("data/big/chunk%d.pak" % i, rng.randbytes(2 * 1024 * 1024 + i))
    put("data/empty.dat", b"")
    put("Val d\u00e9sert/map 1.txt", b"release %d\n" % release)
    for i, archive in enumerate(archives):
        if release == 2:
            archive = bytearray(archive)
            archive[4 * 1024 * 1024:4 * 1024 * 1024 + 65536] = rng.randbytes(65536)
            archive[300000:300000] = rng.randbytes(200000)
        put("data/big/archive%d.pak" % i, bytes(archive))
    if release == 2:
        put("data/added.bin", rng.randbytes(5000))
PY
for n in 1 2; do
  publish_tree "$e2e_dir/build$n" "$e2e_dir/site/r$n" --version $n
done
# Slow enough that several files arrive side by side for a while.
NGINX_LIMIT_RATE=4m nginx_start "$e2e_dir/site" 900

python3 "$VELMORA_SOURCE/tests/support/crash_recovery.py" "$VELMORA_WINE" "$VELMORA_BUILD" \
  "$VELMORA_SOURCE" "$e2e_dir/run" "${NGINX_URL}r1/" "${NGINX_URL}r2/" \
  "$e2e_dir/site/r1" "$e2e_dir/site/r2"
