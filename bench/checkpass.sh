#!/usr/bin/env bash
# Check pass figures against baselines measured in the same run, over one
# folder of small files (1 to 4096 bytes, 500 to a sub-folder) and manifests
# listing its first 1,000, 10,000 and 100,000 files:
#   warm: loadStateCache + runCheckPass over a current folder with a complete
#         cache, against a bare loop in the same Wine that only reads each
#         file's attributes (target: at most 2 times);
#   cold: no cache, every file hashed, in MiB/s against md5sum over the same
#         files (xargs, one process at a time, like the single worker);
#   read: open, read and close each file in the same Wine without hashing,
#         the floor of the cold case there;
#   windowed: the warm pass again with the launcher's window on a thread of
#         its own, taking the posts and painting (target: at most 1.3 times
#         warm at 100,000 files).
#   big:  8 files of 128 MiB without a cache, the hashing pool (one thread
#         per core) against the one-thread pass (target: at least 1.7 times
#         as fast on two cores), with xargs -P2 md5sum beside it.
# Usage: bash bench/checkpass.sh   (BENCH_SIZES="1000 10000 100000", BENCH_ROUNDS=3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=${BENCH_SIZES:-"1000 10000 100000"}
rounds=${BENCH_ROUNDS:-3}
source "$root/bench/common.sh"
bench_begin checkpass

largest=$(printf '%s\n' $sizes | sort -n | tail -n1)

# The folder and one manifest per size, written natively.
python3 - "$work/game" "$work" "$largest" $sizes <<'PY'
import hashlib, os, random, sys
game, work, largest, sizes = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(s) for s in sys.argv[4:]]
rng = random.Random(4711)
lines = []
for i in range(largest):
    rel = "d%03d/file%06d.dat" % (i // 500, i)
    data = rng.randbytes(rng.randint(1, 4096))
    path = os.path.join(game, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    lines.append("%s\t%d\t%s\n" % (hashlib.md5(data).hexdigest(), len(data), rel))
for n in sizes:
    with open(os.path.join(work, "manifest-%d.txt" % n), "w", newline="\n") as f:
        f.write("version\t1\n" + "".join(lines[:n]))
    with open(os.path.join(work, "list-%d" % n), "wb") as f:
        f.write(b"".join(os.path.join(game, l.split("\t")[2].strip()).encode() + b"\0" for l in lines[:n]))
PY

rows=()
for n in $sizes; do
  mkdir -p "$work/appdata-$n"
  out=$("$build/wine-run.sh" "$build/bench/bench_checkpass.exe" "$(winpath "$work/game")" \
    "$(winpath "$work/manifest-$n.txt")" "$(winpath "$work/appdata-$n")" "$rounds")
  [ "$(echo "$out" | field files)" = "$n" ] || { echo "$out"; echo "the manifest did not parse whole" >&2; exit 1; }
  [ "$(echo "$out" | field cold_need)" = 0 ] || { echo "$out"; echo "the cold pass found differences" >&2; exit 1; }
  bytes=$(echo "$out" | field bytes)
  best_md5sum=""
  for _ in $(seq "$rounds"); do
    start=$(date +%s.%N)
    xargs -0 md5sum <"$work/list-$n" >/dev/null
    end=$(date +%s.%N)
    s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best_md5sum" ] || awk -v a="$s" -v b="$best_md5sum" 'BEGIN { exit !(a < b) }'; then
      best_md5sum=$s
    fi
  done
  warm=$(awk -v a="$(echo "$out" | field load_seconds)" -v b="$(echo "$out" | field warm_seconds)" \
    'BEGIN { printf "%.3f", a + b }')
  bare=$(echo "$out" | field bare_seconds)
  windowed=$(echo "$out" | field windowed_seconds)
  cold_rate=$(echo "$out" | field cold_mib_per_s)
  md5sum_rate=$(awk -v b="$bytes" -v s="$best_md5sum" 'BEGIN { printf "%.1f", b / 1048576 / s }')
  read_rate=$(echo "$out" | field read_mib_per_s)
  rows+=("$(printf '%8s %7s %7s %7s %6s %8s %6s %6s | %6s %6s %6s %6s %6s' "$n" \
    "$(echo "$out" | field load_seconds)" "$warm" "$bare" "$(ratio "$warm" "$bare")" \
    "$windowed" "$(ratio "$windowed" "$warm")" "$(echo "$out" | field posts_received)" \
    "$cold_rate" "$md5sum_rate" \
    "$(ratio "$cold_rate" "$md5sum_rate")" "$read_rate" "$(ratio "$cold_rate" "$read_rate")")")
  echo "$n files: $(echo "$out" | tr -d '\r' | tr '\n' ' ')" >&2
  group="Check pass (best of $rounds)"
  target=""
  [ "$n" = 100000 ] && target="<= 2"
  bench_result "$group" "$n files, current, complete cache" "$warm" "s" "attributes-only loop" "$bare" \
    "$(ratio "$warm" "$bare")" "$target"
  wtarget=""
  [ "$n" = 100000 ] && wtarget="<= 1.3"
  bench_result "$group" "$n files, same with the launcher's window painting" "$windowed" "s" \
    "same pass without a window" "$warm" "$(ratio "$windowed" "$warm")" "$wtarget"
  bench_result "$group" "$n files, cold (no cache, all hashed)" "$cold_rate" "MiB/s" "md5sum" \
    "$md5sum_rate" "$(ratio "$cold_rate" "$md5sum_rate")" ""
  bench_result "$group" "$n files, peak working set" "$(echo "$out" | field peak_mib)" "MiB" "" "" "" ""
done

echo
echo "Check pass over a current folder of small files, best of $rounds rounds (seconds)"
printf '%8s %7s %7s %7s %6s %8s %6s %6s | %6s %6s %6s %6s %6s\n' files "load" "warm" "bare" "ratio" \
  "window" "/warm" "posts" "cold" "md5sum" "ratio" "read" "ratio"
printf '%s\n' "${rows[@]}"
echo "warm = loadStateCache + runCheckPass with a complete cache; bare = attributes only"
echo "(target: warm/bare <= 2 at 100,000 files); window = warm with the launcher's window"
echo "painting on a thread of its own (target: window/warm <= 1.3 at 100,000 files), posts ="
echo "the WM_STATE_CHANGED it took over every round. cold = no cache, every file hashed (MiB/s), against"
echo "md5sum and against read = open, read and close each file in the same Wine, no hash."

# Big files: the pool against one thread, and md5sum two at a time.
python3 - "$work/big" "$work/manifest-big.txt" <<'PY'
import hashlib, os, random, sys
folder, manifest = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
rng = random.Random(4712)
lines = ["version\t1\n"]
for i in range(8):
    data = rng.randbytes(128 << 20)
    with open(os.path.join(folder, "big%d.pak" % i), "wb") as f:
        f.write(data)
    lines.append("%s\t%d\tbig%d.pak\n" % (hashlib.md5(data).hexdigest(), len(data), i))
with open(manifest, "w", newline="\n") as f:
    f.write("".join(lines))
PY
mkdir -p "$work/appdata-big"
out=$("$build/wine-run.sh" "$build/bench/bench_checkpass.exe" big "$(winpath "$work/big")" \
  "$(winpath "$work/manifest-big.txt")" "$(winpath "$work/appdata-big")" "$rounds")
one=$(echo "$out" | field one_thread_seconds)
pool=$(echo "$out" | field pool_seconds)
[ -n "$one" ] && [ -n "$pool" ] || { echo "$out"; echo "the big-file pass failed" >&2; exit 1; }
best_p2=""
for _ in $(seq "$rounds"); do
  start=$(date +%s.%N)
  ls "$work"/big/*.pak | xargs -P2 -n1 md5sum >/dev/null
  end=$(date +%s.%N)
  s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  if [ -z "$best_p2" ] || awk -v a="$s" -v b="$best_p2" 'BEGIN { exit !(a < b) }'; then
    best_p2=$s
  fi
done
speedup=$(ratio "$one" "$pool")
echo
echo "Check pass without a cache over 8 files of 128 MiB, best of $rounds rounds (seconds)"
printf '%-44s %8s\n' "one hashing thread" "$one"
printf '%-44s %8s  %sx faster (target: >= 1.7)\n' "one hashing thread per core ($(nproc) cores)" \
  "$pool" "$speedup"
printf '%-44s %8s\n' "xargs -P2 md5sum (for scale)" "$best_p2"
group="Check pass (best of $rounds)"
bench_result "$group" "8 x 128 MiB, no cache, one thread per core (speed-up, higher is better)" \
  "$pool" "s" "one hashing thread" "$one" "$speedup" ">= 1.7"
bench_result "$group" "8 x 128 MiB, xargs -P2 md5sum" "$best_p2" "s" "" "" "" ""
