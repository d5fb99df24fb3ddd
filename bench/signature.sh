#!/usr/bin/env bash
# The cost of signed updates per run, under Wine against nginx: verifying
# the three texts a run acts on (manifest, configuration, news) and fetching
# their .sig files, beside the fetch of the three texts that every run makes
# anyway. Once with the demo game, once with a manifest of 100,000 files;
# with the latter also a launcher with root keys: keys.txt's chain check,
# then the manifest's signature by a release key it lists and its expiry.
#   bash bench/signature.sh   (BENCH_ROUNDS=21)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
rounds=${BENCH_ROUNDS:-21}
if [ ! -x "$build/bench/bench_signature.exe" ] || [ ! -x "$host_build/publisher/velmora-publish" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$build" --target bench_signature duskgame -j2 >/dev/null
  cmake -S "$root" -B "$host_build" >/dev/null
  cmake --build "$host_build" --target velmora-publish -j2 >/dev/null
fi
publisher="$host_build/publisher/velmora-publish"
source "$root/tools/wine-session.sh"
source "$root/tests/support/nginx.sh"
source "$root/bench/results.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-signature.XXXXXX")
bench_end() {
  nginx_stop
  rm -rf "$work"
  velmora_session_end
}
trap bench_end EXIT

key=$("$publisher" keygen "$work/key.pem" 2>/dev/null)
demo="$root/tools/demo"
python3 "$demo/make-demo-game.py" "$work/demo-build"
"$publisher" "$work/demo-build" "$work/www/demo" --config "$demo/config.txt" \
  --news "$demo/news.txt" --key "$work/key.pem" >/dev/null
python3 - "$work/big-build" <<'PY'
import os, sys
for i in range(100000):
    folder = os.path.join(sys.argv[1], "data%03d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "asset%06d.pak" % i), "wb").close()
PY
"$publisher" "$work/big-build" "$work/www/big" --config "$demo/config.txt" \
  --news "$demo/news.txt" --key "$work/key.pem" >/dev/null
root_key=$("$publisher" keygen "$work/root.pem" 2>/dev/null | head -n1)
"$publisher" keys "$work/www/big" --root "$work/root.pem" --release-key "$key" \
  --expires 30 >/dev/null
nginx_start "$work/www" 600

field() { sed -n "s/^$1=//p" | tr -d '\r'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
group="Signed updates, per run (median of $rounds, under Wine)"
for site in demo big; do
  root_arg=()
  [ "$site" = big ] && root_arg=("$root_key")
  out=$("$build/wine-run.sh" "$build/bench/bench_signature.exe" "${NGINX_URL}$site/" "$key" \
    "$rounds" "${root_arg[@]}")
  manifest_kib=$(awk -v b="$(echo "$out" | field manifest_bytes)" 'BEGIN { printf "%.0f", b / 1024 }')
  texts=$(echo "$out" | field texts_ms)
  signatures=$(echo "$out" | field signatures_ms)
  verify=$(echo "$out" | field verify_ms)
  first=$(echo "$out" | field first_verify_ms)
  label="$site game, manifest $manifest_kib KiB"
  echo "$label: fetch of the 3 texts $texts ms; their 3 .sig files $signatures ms;" \
    "verifying the 3: $verify ms (first in the process: $first ms)"
  bench_result "$group" "verify 3 texts, $label" "$verify" "ms" "fetch of the 3 texts" "$texts" \
    "$(ratio "$verify" "$texts")" ""
  bench_result "$group" "  first verification in a process, $label" "$first" "ms" \
    "fetch of the 3 texts" "$texts" "$(ratio "$first" "$texts")" ""
  bench_result "$group" "  fetch of the 3 .sig files, $label" "$signatures" "ms" \
    "fetch of the 3 texts" "$texts" "$(ratio "$signatures" "$texts")" ""
done
chain=$(echo "$out" | field keys_and_manifest_ms)
echo "$label: keys.txt chain, then the manifest's signature and expiry: $chain ms (target under 50 ms)"
bench_result "$group" "keys.txt chain + manifest signature and expiry, $label" "$chain" "ms" \
  "" "" "" "< 50 ms"
