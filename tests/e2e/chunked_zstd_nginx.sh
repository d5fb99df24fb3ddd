#!/usr/bin/env bash
# Chunked patches of a compressed publish with the real launcher under Wine
# against nginx: two publishes of velmora-publish (compressing, as by
# default), the second over the first:
#   1. the patched archive is built from the old one and ranges of the
#      packs: the compressed list is fetched (not the plain one), the old
#      archive's own list whole (its head alone does not serve a list of
#      compressed chunks), and the pack bytes on the wire are the stored
#      ones: fewer than the raw bytes of the chunks the old archive lacks;
#   2. a missing or broken compressed list falls back to the plain one, and
#      a damaged compressed chunk to the whole download.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/chunked_patch.sh"
trap 'probe close 3000 >/dev/null 2>&1 || true; nginx_stop; e2e_cleanup' EXIT

python3 - "$e2e_dir" <<'PY'
import os, random, sys
work = sys.argv[1]
MiB = 1 << 20
rng = random.Random(25)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
def text(size):
    data = b" ".join(rng.choices(words, k=size // 4))
    while len(data) < size:
        data += data[:size - len(data)]
    return data[:size]
def put(release, rel, data):
    path = os.path.join(work, "build%d" % release, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)
# Big enough that the old archive's list is read by its head when it can be.
world = text(36 * MiB)
sound = rng.randbytes(6 * MiB)
put(1, "data/world.pak", world)
put(1, "data/sound.pak", sound)
put(1, "readme.txt", b"one\n")
patched = bytearray(world)
for at in (5 * MiB, 12 * MiB + 4321, 30 * MiB + 99):
    patched[at:at + 65536] = text(65536)
patched[20 * MiB:20 * MiB + 65536] = rng.randbytes(65536)
patched[MiB:MiB] = text(256 * 1024)
put(2, "data/world.pak", bytes(patched))
put(2, "data/sound.pak", sound)
put(2, "readme.txt", b"two\n")
PY

install_first_release "$e2e_dir/build1"
grep -qx $'zstd-chunks\t1' "$site/manifest.txt" || fail "the publish has no zstd-chunks line"

publish_tree "$e2e_dir/build2" "$site" --version 2
old_md5=$(md5sum <"$e2e_dir/build1/data/world.pak" | cut -d' ' -f1)
new_md5=$(md5sum <"$e2e_dir/build2/data/world.pak" | cut -d' ' -f1)
list="/chunks/lists/$new_md5.bin"
zlist="/chunks/lists/$new_md5.z.bin"
old_list="/chunks/lists/$old_md5.bin"
[ -f "$site$zlist" ] || fail "no compressed list for the patched archive"

# What the patch needs from the packs, from the lists: the raw bytes of the
# chunks the old archive lacks, the stored bytes of the same chunks, and
# the compressed packs (those that hold a compressed chunk).
read -r raw_change stored_change compressed_packs < <(python3 - "$site" "$old_md5" "$new_md5" <<'PY'
import struct, sys
site, old, new = sys.argv[1:]
def chunks(md5, ext):
    data = open("%s/chunks/lists/%s%s" % (site, md5, ext), "rb").read()
    size, count, npacks = struct.unpack_from("<QII", data, 4)
    at, packs = 20, []
    for _ in range(npacks):
        packs.append(data[at + 1:at + 1 + data[at]].decode())
        at += 1 + data[at]
    out = []
    record = 40 if data[:4] == b"VCL2" else 36
    while len(out) < count:
        pack, offset, run = struct.unpack_from("<IQI", data, at)
        at += 16
        for _ in range(run):
            sha = data[at:at + 32]
            size, = struct.unpack_from("<I", data, at + 32)
            stored = struct.unpack_from("<I", data, at + 36)[0] if record == 40 else size
            out.append((sha, size, stored, packs[pack]))
            at += record
    return out
have = {c[0] for c in chunks(old, ".bin")}
raw = stored = 0
seen, zpacks = set(), set()
for sha, size, kept, pack in chunks(new, ".z.bin"):
    if kept < size:
        zpacks.add(pack)
    if sha in have or sha in seen:
        continue
    seen.add(sha)
    raw += size
    stored += kept
print(raw, stored, ",".join(sorted(zpacks)) or "-")
PY
)
[ "$compressed_packs" != "-" ] || fail "the patch publish holds no compressed chunk"

# 1. By compressed chunks.
update_from "$NGINX_URL" "compressed chunks"
logged | grep -q "\"GET $zlist HTTP/1.1\" 200 " || fail "the compressed list was not fetched"
! logged | grep -q "\"GET $list " || fail "the plain list was fetched too"
logged | grep -q "\"GET $old_list HTTP/1.1\" 200 [0-9]* \"-\"" ||
  fail "the old archive's list was not fetched whole"
! logged | grep -q '"GET /client/data/world.pak ' || fail "the archive was downloaded whole"
ranges=$(logged | grep "\"GET /chunks/packs/" || true)
[ -n "$ranges" ] || fail "no pack was asked for"
echo "$ranges" | awk '$4 != 206 || $6 !~ /^"bytes=[0-9]+-[0-9]+"$/ { bad = 1 } END { exit bad }' ||
  fail "a pack request other than a closed range: $ranges"
zranges=0
for pack in ${compressed_packs//,/ }; do
  zranges=$((zranges + $(echo "$ranges" | grep -c "\"GET /chunks/packs/$pack.pack " || true)))
done
[ "$zranges" -gt 0 ] || fail "no range of a compressed pack: $ranges"
fetched=$(echo "$ranges" | awk '{ n += $5 } END { print n }')
[ "$fetched" -ge "$stored_change" ] || fail "ranges brought $fetched bytes, the chunks store $stored_change"
[ "$fetched" -lt "$raw_change" ] || fail "ranges brought $fetched bytes, no fewer than the raw $raw_change"
echo "compressed chunks: $(echo "$ranges" | wc -l) range(s) ($zranges of compressed packs)," \
  "$fetched bytes on the wire for $raw_change raw bytes of new chunks ($stored_change stored)"

# 2. Faults on the way.
proxy_update() {  # label rule...
  local label=$1
  tampered_update "$@"
  grep -qx "$zlist" "$proxy_log" || fail "$label: the compressed list was not asked for"
}
head -c 1000 "$site$zlist" >"$e2e_dir/broken-list.bin"
for fault in "missing compressed list|gone=$zlist" \
             "broken compressed list|file=$zlist=$e2e_dir/broken-list.bin"; do
  proxy_update "${fault%%|*}" "${fault#*|}"
  grep -qx "$list" "$proxy_log" || fail "${fault%%|*}: the plain list was not asked for"
  ! grep -qx /client/data/world.pak "$proxy_log" || fail "${fault%%|*}: the archive came whole"
  echo "${fault%%|*}: by the plain list, $(grep -c '^/chunks/packs/' "$proxy_log") range(s)"
done
rules=()
for pack in ${compressed_packs//,/ }; do
  rules+=("flip=/chunks/packs/$pack.pack")
done
proxy_update "damaged compressed chunk" "${rules[@]}"
grep -q '^/chunks/packs/' "$proxy_log" || fail "damaged compressed chunk: no pack was asked for"
grep -qx /client/data/world.pak "$proxy_log" || fail "damaged compressed chunk: the archive was not downloaded whole"
echo "damaged compressed chunk: whole download after $(grep -c '^/chunks/' "$proxy_log") chunk request(s)"
echo "PASS"
