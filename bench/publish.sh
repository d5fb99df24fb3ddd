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

source "$root/bench/results.sh"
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

# "wall user+sys" seconds of one run of a function; the CPU figure is
# steadier than the wall clock on a machine that others share.
measure() {
  local TIMEFORMAT='%R %U %S' times
  times=$({ time "$@" >/dev/null; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.3f %.3f\n", f[1], f[2] + f[3] }'
}
baseline() { find "$tree" -type f -print0 | xargs -0 -P"$(nproc)" md5sum; }
publish_tree() { "$tool" "$tree" "$work/out"; }
mbs() { awk -v s="$1" -v n="$bytes" 'BEGIN { printf "%.0f", n / s / 1e6 }'; }
min() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }

md5_wall=""; md5_cpu=""; publish_wall=""; publish_cpu=""
for round in $(seq "$rounds"); do
  read -r wall cpu < <(measure baseline)
  md5_wall=$(min "$wall" "$md5_wall"); md5_cpu=$(min "$cpu" "$md5_cpu")
  line="round $round: md5sum ${wall} s ($(mbs "$wall") MB/s, cpu ${cpu} s)"
  rm -rf "$work/out"
  read -r wall cpu < <(measure publish_tree)
  publish_wall=$(min "$wall" "$publish_wall"); publish_cpu=$(min "$cpu" "$publish_cpu")
  echo "$line, velmora-publish ${wall} s ($(mbs "$wall") MB/s, cpu ${cpu} s)"
done
"$tool" --verify "$work/out" >/dev/null || { echo "published tree does not verify" >&2; exit 1; }

echo "tree: 10000 files, $bytes bytes, $(nproc) cores; best of $rounds interleaved rounds"
echo "baseline  find | xargs -P$(nproc) md5sum: $md5_wall s, $(mbs "$md5_wall") MB/s (cpu $md5_cpu s)"
echo "velmora-publish (copy + MD5 + manifest): $publish_wall s, $(mbs "$publish_wall") MB/s (cpu $publish_cpu s)"
awk -v m="$md5_wall" -v p="$publish_wall" -v mc="$md5_cpu" -v pc="$publish_cpu" 'BEGIN {
  printf "ratio publish/baseline throughput: %.2f (target 0.80); by cpu time: %.2f\n", m / p, mc / pc }'
group="Publishing (1 GiB in 10,000 files, best of $rounds)"
bench_result "$group" "velmora-publish (copy + MD5 + manifest)" "$(mbs "$publish_wall")" "MB/s" \
  "find | xargs -P$(nproc) md5sum" "$(mbs "$md5_wall")" \
  "$(awk -v m="$md5_wall" -v p="$publish_wall" 'BEGIN { printf "%.2f", m / p }')" ">= 0.80"
bench_result "$group" "same, by CPU time" "$publish_cpu" "s CPU" "md5sum CPU" "$md5_cpu" \
  "$(awk -v m="$md5_cpu" -v p="$publish_cpu" 'BEGIN { printf "%.2f", m / p }')" ""
