#!/usr/bin/env bash
# A publish while a player's run is on, against a slow nginx: the run that
# read release 1's manifest ends with the whole of release 1 (exit 0, no
# Retry), though release 2 changed and removed its files in client/ during
# the run; the next run reaches release 2. One file at a time
# (connections=1), the big one first, so the small ones are fetched after
# the publish.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
on_exit nginx_stop

console="$VELMORA_BUILD/velmora-update.exe"
build="$e2e_dir/build"
# A release in BUILD: a 12 MiB archive and COUNT small files, from SEED.
make_release() {  # BUILD SEED COUNT
  python3 - "$@" <<'PY'
import os, random, sys
root, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
def write(path, data):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    open(full, "wb").write(data)
write("a/world.pak", rng.randbytes(12 * 1048576))
for i in range(count):
    write("data/line%02d.txt" % i, rng.randbytes(2000 + i))
PY
}
make_release "$build" 1 4
printf 'connections=1\n' >"$e2e_dir/config.txt"
site="$e2e_dir/www/site"
publish_with_objects "$build" "$site" --version 1 --config "$e2e_dir/config.txt"
cp -a "$site/client" "$e2e_dir/release1"
NGINX_LIMIT_RATE=2m nginx_start "$e2e_dir/www" 280
game="$e2e_dir/game"
mkdir -p "$game"
printf '[Launcher]\r\nUrl=%ssite/\r\n' "$NGINX_URL" >"$game/launcher.ini"

code=0
"$VELMORA_WINE" "$console" --folder "$(winpath "$game")" >"$e2e_dir/out" 2>&1 &
run=$!
e2e_pids+=("$run")
for _ in $(seq 300); do
  [ -e "$game/a/world.pak.tarndl" ] && break
  sleep 0.1
done
[ -e "$game/a/world.pak.tarndl" ] || fail "the run never began the archive"
# Release 2: every file changed, one no longer listed, while the archive
# arrives.
rm -rf "$build"
make_release "$build" 2 3
publish_with_objects "$build" "$site" --version 2
[ -e "$game/a/world.pak.tarndl" ] || fail "the archive was whole before the publish; the test shows nothing"
wait "$run" || code=$?
[ "$code" -eq 0 ] || { tr -d '\r' <"$e2e_dir/out" >&2; fail "the run during the publish: exit code $code"; }
(cd "$e2e_dir/release1" && find . -type f -print0 | xargs -0 md5sum) >"$e2e_dir/release1.md5"
(cd "$game" && md5sum --quiet -c "$e2e_dir/release1.md5") || fail "the run did not end with the whole of release 1"
echo "the run during the publish ended with release 1, exit 0"

code=0
"$VELMORA_WINE" "$console" --folder "$(winpath "$game")" >"$e2e_dir/out" 2>&1 || code=$?
[ "$code" -eq 0 ] || { tr -d '\r' <"$e2e_dir/out" >&2; fail "the next run: exit code $code"; }
folder_matches "$site" "$game" || fail "the next run did not reach release 2"
echo "the next run reached release 2"
