#!/usr/bin/env bash
# Publisher throughput: velmora-publish over 1 GiB in 10,000 files against
# `find | xargs -P<cores> md5sum` over the same tree in the same run. Both
# read from the page cache; the publisher also writes every byte. Prints the
# best of a few interleaved rounds and the ratio (target: at least 0.8).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host_build="${VELMORA_HOST_BUILD_DIR:-${VELMORA_BUILD_DIR:-$root/build}-host}"
rounds="${VELMORA_BENCH_ROUNDS:-5}"
tool="$host_build/tools/publish/velmora-publish"
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$host_build" >/dev/null
  cmake --build "$host_build" -j"$(nproc)" --target velmora-publish >/dev/null
fi

work=$(mktemp -d /tmp/velmora-bench-publish.XXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/build"
python3 - "$tree" <<'PY'
import os, sys
root, total, count = sys.argv[1], 1 << 30, 10000
base, extra = divmod(total, count)
for i in range(count):
    folder = os.path.join(root, "pak%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%05d.bin" % i), "wb") as f:
        f.write(os.urandom(base + (1 if i < extra else 0)))
PY
# The tree on disk and in the page cache, so no round pays for writeback.
sync
find "$tree" -type f -print0 | xargs -0 cat >/dev/null
bytes=1073741824

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
mbs() { awk -v s="$1" -v n="$bytes" 'BEGIN { printf "%.0f", n / s / 1e6 }'; }
best_md5=""; best_publish=""
for round in $(seq "$rounds"); do
  start=$EPOCHREALTIME
  find "$tree" -type f -print0 | xargs -0 -P"$(nproc)" md5sum >/dev/null
  md5=$(elapsed "$start" "$EPOCHREALTIME")
  rm -rf "$work/out"
  start=$EPOCHREALTIME
  "$tool" "$tree" "$work/out" >/dev/null
  publish=$(elapsed "$start" "$EPOCHREALTIME")
  printf 'round %d: md5sum %s s (%s MB/s), velmora-publish %s s (%s MB/s)\n' \
    "$round" "$md5" "$(mbs "$md5")" "$publish" "$(mbs "$publish")"
  best_md5=$(awk -v a="$md5" -v b="${best_md5:-$md5}" 'BEGIN { print (a < b ? a : b) }')
  best_publish=$(awk -v a="$publish" -v b="${best_publish:-$publish}" 'BEGIN { print (a < b ? a : b) }')
done
"$tool" --verify "$work/out" >/dev/null || { echo "published tree does not verify" >&2; exit 1; }

echo "tree: 10000 files, $bytes bytes, $(nproc) cores"
echo "baseline  find | xargs -P$(nproc) md5sum: $best_md5 s, $(mbs "$best_md5") MB/s"
echo "velmora-publish (copy + MD5 + manifest): $best_publish s, $(mbs "$best_publish") MB/s"
awk -v m="$best_md5" -v p="$best_publish" \
  'BEGIN { printf "ratio publish/baseline throughput: %.2f (target 0.80)\n", m / p }'
