#!/usr/bin/env bash
# A chunked patch of one big archive from nginx, against the same launcher
# downloading it whole and against rsync, in the same run:
#   a BENCH_PATCH_MIB (1024) MiB archive of random data, patched by changing
#   8 scattered regions of 64 KiB and inserting 1 MiB near its start, both
#   versions published with velmora-publish into one folder (the second as
#   a patch over the first);
#   chunked: the launcher's check and download passes (bench_install pass)
#   over a game folder holding the old archive and a state cache that
#   vouches for it, as a player's has: bytes and requests for the archive
#   (chunk lists and pack ranges) from nginx's access log, and the wall
#   time; again without the cache, where the old archive is cut and hashed;
#   whole: the same against a copy of the site without chunks/lists, where
#   the launcher falls back to downloading the archive whole;
#   nosha: the chunked update again from a copy of the site whose manifest
#   lacks the sha256 lines (the bench launcher has no keys, so it takes
#   it): against it, what checking the built archive's SHA-256 costs;
#   rsync: `rsync --stats --no-whole-file` of the new archive onto the old,
#   its "Literal data" the bytes that changed as rsync sees them.
# Targets: bytes at most 2 x rsync's literal data and 1 % of the file, at
# most 20 requests, wall time at most 0.2 x the whole download and at most
# 1.1 x the same update without the SHA-256 check. Also prints
# what bounds the chunked time: a bare BCrypt SHA-256 and MD5 over the
# archive under the same Wine, and the floor of any update that builds a new
# file: the new archive copied to a new file and flushed, under Wine.
# Usage: bash bench/chunked.sh   (BENCH_PATCH_MIB, BENCH_ROUNDS=3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mib=${BENCH_PATCH_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}
source "$root/bench/common.sh"
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
tool="$host_build/publisher/velmora-publish"
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$host_build" >/dev/null
  cmake --build "$host_build" -j2 --target velmora-publish >/dev/null
fi
bench_begin install
cmake --build "$build" --target bench_chunker -j2 >/dev/null

python3 - "$work" "$mib" <<'PY'
import os, random, sys
work, mib = sys.argv[1], int(sys.argv[2])
MiB = 1 << 20
os.makedirs(os.path.join(work, "v1"))
os.makedirs(os.path.join(work, "v2"))
old = os.urandom(mib * MiB)
with open(os.path.join(work, "v1", "archive.bin"), "wb") as f:
    f.write(old)
rng = random.Random(14)
new = bytearray(old)
for i in range(8):
    at = len(new) * (2 * i + 1) // 16 + rng.randrange(MiB)
    new[at:at + 65536] = os.urandom(65536)
new[3 * MiB:3 * MiB] = os.urandom(MiB)
with open(os.path.join(work, "v2", "archive.bin"), "wb") as f:
    f.write(new)
PY
"$tool" "$work/v1" "$work/site" --version 1 >/dev/null
# The first release alone, for the state cache a player's launcher keeps.
"$tool" "$work/v1" "$work/first" --version 1 --no-chunks >/dev/null
"$tool" "$work/v2" "$work/site" --version 2 >/dev/null
"$tool" --verify "$work/site" >/dev/null || { echo "the published site does not verify" >&2; exit 1; }
# The same server without lists: the launcher downloads changed files whole.
cp -al "$work/site" "$work/nolist"
rm -rf "$work/nolist/chunks/lists"
# The same server, its manifest without the sha256 lines (sed writes a
# new file, so the site's own stays).
cp -al "$work/site" "$work/nosha"
sed -i '/^sha256	/d' "$work/nosha/manifest.txt"
mkdir -p "$work/www"
ln -s "$work/nosha" "$work/www/nosha"
ln -s "$work/site" "$work/www/chunked"
ln -s "$work/nolist" "$work/www/whole"
ln -s "$work/first" "$work/www/first"
file_bytes=$(stat -c %s "$work/v2/archive.bin")

# rsync's view of the same change.
mkdir -p "$work/rsync"
cp "$work/v1/archive.bin" "$work/rsync/archive.bin"
literal=$(rsync --stats --no-whole-file -I "$work/v2/archive.bin" "$work/rsync/archive.bin" |
  sed -n 's/^Literal data: \([0-9,]*\) bytes.*/\1/p' | tr -d ,)
cmp -s "$work/v2/archive.bin" "$work/rsync/archive.bin" || { echo "rsync did not copy" >&2; exit 1; }
rm -rf "$work/rsync"

sync
cat "$work/v1/archive.bin" "$work/site/client/archive.bin" >/dev/null
nginx_start "$work/www" 7200

# One update of the old game folder from a site; prints the program's
# key=value lines and, from the access log, the archive's requests and bytes.
update_once() {  # site [nocache]
  rm -rf "$work/game" "$work/appdata"
  mkdir -p "$work/game" "$work/appdata"
  cp "$work/v1/archive.bin" "$work/game/archive.bin"
  if [ "${2:-}" != nocache ]; then
    # As on a player's machine: the state cache vouches for the old archive.
    # Nothing is downloaded there, which bench_install reports as no install.
    "$build/wine-run.sh" "$build/bench/bench_install.exe" pass "${NGINX_URL}first/" \
      "$(winpath "$work/game")" "$(winpath "$work/appdata")" >/dev/null 2>&1 || true
  fi
  sync
  local from
  from=$(wc -l <"$NGINX_ACCESS_LOG")
  "$build/wine-run.sh" "$build/bench/bench_install.exe" pass "${NGINX_URL}$1/" \
    "$(winpath "$work/game")" "$(winpath "$work/appdata")" | tr -d '\r'
  cmp -s "$work/v2/archive.bin" "$work/game/archive.bin" || { echo "archive differs after $1" >&2; return 1; }
  # Lines: "GET /path HTTP/1.1" STATUS BYTES ...; the archive's are its
  # client/ path and everything under chunks/.
  tail -n +"$((from + 1))" "$NGINX_ACCESS_LOG" | awk '
    $2 ~ /\/chunks\// || $2 ~ /\/client\/archive\.bin$/ { n++; b += $5 }
    END { printf "requests=%d\nfetched=%d\n", n, b }'
}

best_chunked=""; best_cut=""; best_whole=""; best_nosha=""; requests=""; fetched=""
for round in $(seq "$rounds"); do
  out=$(update_once chunked)
  s=$(echo "$out" | field seconds)
  requests=$(echo "$out" | field requests)
  fetched=$(echo "$out" | field fetched)
  best_chunked=$(printf '%s\n' "$s" ${best_chunked} | sort -g | head -n1)
  out=$(update_once chunked nocache)
  c=$(echo "$out" | field seconds)
  best_cut=$(printf '%s\n' "$c" ${best_cut} | sort -g | head -n1)
  cut_requests=$(echo "$out" | field requests)
  out=$(update_once whole)
  w=$(echo "$out" | field seconds)
  best_whole=$(printf '%s\n' "$w" ${best_whole} | sort -g | head -n1)
  out=$(update_once nosha)
  n=$(echo "$out" | field seconds)
  best_nosha=$(printf '%s\n' "$n" ${best_nosha} | sort -g | head -n1)
  echo "round $round: without sha256 lines $n s"
  echo "round $round: chunked $s s ($requests requests, $fetched bytes)," \
    "chunked without a cache $c s ($cut_requests requests), whole $w s ($(echo "$out" | field fetched) bytes)"
done
rm -rf "$work/game"

# What bounds the chunked time: the digests under Wine, alone.
sync
digests=$("$build/wine-run.sh" "$build/bench/bench_chunker.exe" "$(winpath "$work/v2/archive.bin")" 1 \
  "$(winpath "$work/copy.bin")" | tr -d '\r')
floor=$(echo "$digests" | field copy_flush_seconds)
sha_rate=$(echo "$digests" | field sha256_mib_per_s)
cut_rate=$(echo "$digests" | field cut_mib_per_s)

pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", 100 * a / b }'; }
echo
echo "archive: $mib MiB, 8 x 64 KiB changed and 1 MiB inserted; best of $rounds rounds"
echo "rsync --stats literal data:          $literal bytes"
echo "launcher, chunked (list + ranges):   $fetched bytes in $requests requests" \
  "= $(ratio "$fetched" "$literal") x rsync (target 2), $(pct "$fetched" "$file_bytes") % of the file (target 1)"
echo "update wall time: chunked $best_chunked s, whole download $best_whole s," \
  "ratio $(ratio "$best_chunked" "$best_whole") (target 0.20)"
echo "  the same without sha256 lines: $best_nosha s, chunked per that" \
  "$(ratio "$best_chunked" "$best_nosha") (target 1.10)"
echo "  without a state cache (the old archive cut and hashed): $best_cut s," \
  "ratio $(ratio "$best_cut" "$best_whole")"
echo "  floor: the new archive copied to a new file and flushed (Wine): $floor s," \
  "$(ratio "$floor" "$best_whole") of the whole download; chunked per floor $(ratio "$best_chunked" "$floor")"
echo "one core under Wine: read + cut + BCrypt SHA-256 $sha_rate MiB/s, read + cut $cut_rate MiB/s"
group="Chunked patch ($mib MiB archive, best of $rounds)"
bench_result "$group" "bytes fetched for the archive (list + ranges)" "$fetched" "bytes" \
  "rsync literal data" "$literal" "$(ratio "$fetched" "$literal")" "<= 2.00"
bench_result "$group" "same, share of the file" "$(pct "$fetched" "$file_bytes")" "%" \
  "" "" "" "<= 1"
bench_result "$group" "requests for the archive" "$requests" "requests" "" "" "" "<= 20"
bench_result "$group" "update wall time, chunked" "$best_chunked" "s" \
  "same launcher, list missing (whole download)" "$best_whole" \
  "$(ratio "$best_chunked" "$best_whole")" "<= 0.20"
bench_result "$group" "update wall time, chunked, SHA-256 checked" "$best_chunked" "s" \
  "same launcher, manifest without sha256 lines" "$best_nosha" \
  "$(ratio "$best_chunked" "$best_nosha")" "<= 1.10"
bench_result "$group" "update wall time, chunked, no state cache (old copy cut)" "$best_cut" "s" \
  "same launcher, list missing (whole download)" "$best_whole" \
  "$(ratio "$best_cut" "$best_whole")" ""
bench_result "$group" "floor: copy of the archive to a new file, flushed (Wine)" "$floor" "s" \
  "same launcher, list missing (whole download)" "$best_whole" \
  "$(ratio "$floor" "$best_whole")" ""
bench_result "$group" "update wall time, chunked, against the floor" "$best_chunked" "s" \
  "copy of the archive to a new file, flushed" "$floor" "$(ratio "$best_chunked" "$floor")" ""
bench_result "$group" "read, cut and BCrypt SHA-256 on one core (Wine)" "$sha_rate" "MiB/s" \
  "" "" "" ""
