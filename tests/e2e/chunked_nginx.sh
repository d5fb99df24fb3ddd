#!/usr/bin/env bash
# Chunked patches with the real launcher under Wine against nginx serving
# two publishes of velmora-publish (the second over the first):
#   1. the patched archive is built from the old one and the new pack: the
#      access log shows its list and closed ranges covering exactly the
#      new pack, and no request for the archive under client/;
#   2. a missing pack, a chunk with the wrong content, a broken list, a
#      server that answers Range on packs with the whole pack (through a
#      proxy of ours), and an old archive that is not the previous version
#      each end in the right archive, downloaded whole.
# Published without compression: no compressed list is asked for
# (chunked_zstd_nginx.sh follows a compressed publish).
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/chunked_patch.sh"
trap 'probe close 3000 >/dev/null 2>&1 || true; nginx_stop; e2e_cleanup' EXIT

python3 - "$e2e_dir" <<'PY'
import os, random, sys
work = sys.argv[1]
MiB = 1 << 20
rng = random.Random(14)
def put(release, rel, data):
    path = os.path.join(work, "build%d" % release, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)
world = rng.randbytes(24 * MiB)
sound = rng.randbytes(6 * MiB)
put(1, "data/world.pak", world)
put(1, "data/sound.pak", sound)
put(1, "readme.txt", b"one\n")
patched = bytearray(world)
for at in (5 * MiB, 12 * MiB + 4321, 20 * MiB + 99):
    patched[at:at + 65536] = rng.randbytes(65536)
patched[MiB:MiB] = rng.randbytes(256 * 1024)
put(2, "data/world.pak", bytes(patched))
put(2, "data/sound.pak", sound)
put(2, "readme.txt", b"two\n")
PY

install_first_release "$e2e_dir/build1" --no-compress

old_packs=$(ls "$site/chunks/packs")
publish_tree "$e2e_dir/build2" "$site" --version 2 --no-compress
new_pack=$(ls "$site/chunks/packs" | grep -vxF "$old_packs")
[ "$(echo "$new_pack" | wc -l)" -eq 1 ] || fail "the patch did not add one pack: $new_pack"
new_pack_bytes=$(stat -c %s "$site/chunks/packs/$new_pack")
list="/chunks/lists/$(md5sum <"$e2e_dir/build2/data/world.pak" | cut -d' ' -f1).bin"
pack="/chunks/packs/$new_pack"
archive_bytes=$(stat -c %s "$e2e_dir/build2/data/world.pak")

# 1. By chunks.
update_from "$NGINX_URL" "chunked"
logged | grep -q "\"GET $list HTTP/1.1\" 200 " || fail "the list was not fetched"
! logged | grep -q '\.z\.bin ' || fail "a compressed list was asked for"
! logged | grep -q '"GET /client/data/world.pak ' || fail "the archive was downloaded whole"
ranges=$(logged | grep "\"GET /chunks/packs/" || true)
[ -n "$ranges" ] || fail "no pack was asked for"
echo "$ranges" | awk -v want="\"GET $pack HTTP/1.1\"" '
  $1 " " $2 " " $3 != want || $4 != 206 || $6 !~ /^"bytes=[0-9]+-[0-9]+"$/ { bad = 1 }
  END { exit bad }' || fail "a pack request other than a closed range of the new pack: $ranges"
fetched=$(echo "$ranges" | awk '{ n += $5 } END { print n }')
[ "$fetched" -eq "$new_pack_bytes" ] || fail "ranges brought $fetched bytes, the new pack has $new_pack_bytes"
echo "chunked: $(echo "$ranges" | wc -l) range(s), $fetched bytes of a $archive_bytes-byte archive:" \
  "$(echo "$ranges" | awk '{ printf "%s ", $6 }')"

# 2. Every fault ends in the whole download.
proxy_update() {  # label rule...
  local label=$1
  tampered_update "$@"
  grep -qx "$list" "$proxy_log" || fail "$label: the list was not asked for"
  grep -qx /client/data/world.pak "$proxy_log" || fail "$label: the archive was not downloaded whole"
  echo "$label: whole download after $(grep -c '^/chunks/' "$proxy_log") chunk request(s)"
}
head -c 1000 "$site$list" >"$e2e_dir/broken-list.bin"
proxy_update "missing pack" "gone=$pack"
proxy_update "chunk with the wrong content" "flip=$pack"
proxy_update "broken list" "file=$list=$e2e_dir/broken-list.bin"
proxy_update "Range ignored on the pack" "file=$pack=$site$pack"

# The old archive is another file: nothing in common, so no pack request.
rm -rf "$e2e_dir/game-1/data/world.pak"
head -c $((24 * 1048576)) /dev/urandom >"$e2e_dir/game-1/data/world.pak"
update_from "$NGINX_URL" "old archive not the previous version"
logged | grep -q '"GET /client/data/world.pak HTTP/1.1" 200 ' || fail "the archive was not downloaded whole"
! logged | grep -q '"GET /chunks/packs/' || fail "a pack was asked for"
echo "old archive not the previous version: whole download"
echo "PASS"
