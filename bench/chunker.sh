#!/usr/bin/env bash
# Cutting a local file into chunks under Wine (Win32 reads, the launcher's
# chunker) against native md5sum over the same file, both from the page
# cache, best of a few rounds; target: at least 0.9 times md5sum's
# throughput. Also prints cutting with a BCrypt SHA-256 of every chunk.
# Usage: bash bench/chunker.sh   (BENCH_CHUNK_MIB=1024, BENCH_ROUNDS=3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
mib=${BENCH_CHUNK_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}

if [ ! -x "$build/bench/bench_chunker.exe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$build" --target bench_chunker -j2 >/dev/null
fi
source "$root/tools/wine-session.sh"
source "$root/bench/results.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-chunker.XXXXXX")
bench_end() {
  rm -rf "$work"
  velmora_session_end
}
trap bench_end EXIT

file="$work/archive.bin"
head -c "$((mib * 1048576))" /dev/urandom >"$file"
cat "$file" >/dev/null
field() { sed -n "s/^$1=//p" | tr -d '\r'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

best_md5sum=""
for _ in $(seq "$rounds"); do
  start=$(date +%s.%N)
  md5sum "$file" >/dev/null
  end=$(date +%s.%N)
  s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  if [ -z "$best_md5sum" ] || awk -v a="$s" -v b="$best_md5sum" 'BEGIN { exit !(a < b) }'; then
    best_md5sum=$s
  fi
done
out=$("$build/wine-run.sh" "$build/bench/bench_chunker.exe" "Z:${file//\//\\}" "$rounds")
echo "$out" | tr -d '\r'
md5sum_rate=$(awk -v s="$best_md5sum" -v m="$mib" 'BEGIN { printf "%.1f", m / s }')
cut_rate=$(echo "$out" | field cut_mib_per_s)
read_rate=$(echo "$out" | field read_mib_per_s)
sha_rate=$(echo "$out" | field sha256_mib_per_s)
chunks=$(echo "$out" | field chunks)

echo
echo "file: $mib MiB of random data, $chunks chunks (average $(awk -v m="$mib" -v c="$chunks" 'BEGIN { printf "%.1f", m * 1024 / c }') KiB); best of $rounds"
echo "baseline md5sum (native):            $md5sum_rate MiB/s"
echo "read only (Win32, Wine):             $read_rate MiB/s"
echo "read and cut (Win32, Wine):          $cut_rate MiB/s"
echo "read, cut and SHA-256 (BCrypt, Wine): $sha_rate MiB/s"
echo "ratio cut/md5sum: $(ratio "$cut_rate" "$md5sum_rate") (target 0.90)"
group="Chunker ($mib MiB file, best of $rounds)"
bench_result "$group" "read and cut under Wine" "$cut_rate" "MiB/s" "md5sum" "$md5sum_rate" \
  "$(ratio "$cut_rate" "$md5sum_rate")" ">= 0.90"
bench_result "$group" "read, cut and BCrypt SHA-256 of every chunk" "$sha_rate" "MiB/s" "md5sum" \
  "$md5sum_rate" "$(ratio "$sha_rate" "$md5sum_rate")" ""
bench_result "$group" "read only under Wine" "$read_rate" "MiB/s" "md5sum" "$md5sum_rate" \
  "$(ratio "$read_rate" "$md5sum_rate")" ""
