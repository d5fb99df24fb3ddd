#!/usr/bin/env bash
# Main job: make a throwaway signing key, build the launcher trusting it,
# publish a small demo game signed on a local nginx (127.0.0.1 only), and let
# the launcher bring a fresh game folder up to date under Wine. With a
# display the window stays until you close it; without one it runs under
# Xvfb and a screenshot is written.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
# The unkeyed build makes the demo game and the window probe.
build="${VELMORA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)" --target duskgame WindowProbe
# The publisher runs natively.
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
cmake -S "$root" -B "$host_build" >/dev/null
cmake --build "$host_build" -j"$(nproc)" --target velmora-publish
publisher="$host_build/publisher/velmora-publish"

work="${VELMORA_DEMO_DIR:-$root/out/demo}"
rm -rf "$work"
mkdir -p "$work/build" "$work/site" "$work/game"

# A key of this run only; the launcher is built trusting it, in a build
# folder of its own.
public_key=$("$publisher" keygen "$work/signing-key.pem")
keyed_build="${VELMORA_DEMO_BUILD_DIR:-$root/out/demo-build}"
cmake -S "$root" -B "$keyed_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVELMORA_PUBLIC_KEYS="$public_key" -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$keyed_build" -j"$(nproc)" --target Velmora

# The game as its developers built it.
python3 "$root/tools/demo/make-demo-game.py" "$work/build"
cp "$build/duskgame.exe" "$work/build/"

# Publish it signed: files, configuration, news, the launcher's texts in
# Vietnamese, pictures, each signature before its text, manifest last.
"$publisher" "$work/build" "$work/site" --version 109 --config "$root/tools/demo/config.txt" \
  --news "$root/tools/demo/news.txt" --strings "$root/tools/demo/strings.txt" \
  --art "$root/tools/demo/art" --key "$work/signing-key.pem"
"$publisher" --verify "$work/site" --public-key "$public_key"

source "$root/tests/support/nginx.sh"
nginx_start "$work/site" 3600
trap 'nginx_stop' EXIT
echo "Update server: $NGINX_URL"

cp "$keyed_build/Velmora.exe" "$work/game/"
printf '[Launcher]\r\nUrl=%s\r\n' "$NGINX_URL" > "$work/game/launcher.ini"

source "$root/tools/wine-session.sh"
trap 'velmora_session_end; nginx_stop' EXIT
# A fresh install: the version floor of an earlier run with another key
# does not hold here.
local_app_data=$("$build/wine-run.sh" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
state=$("$build/wine-run.sh" winepath -u "$local_app_data" 2>/dev/null | tr -d '\r')
# Every folder's floor (and the shared one of the older layout) goes.
rm -f "${state%/}/OrlenQuillon/Velmora.ver" "${state%/}/OrlenQuillon"/Velmora-*.ver
export VELMORA_PROBE_EXE="Z:$(echo "$work/game/Velmora.exe" | tr / '\\')"
probe() { "$build/wine-run.sh" "$build/tests/WindowProbe.exe" "$@" | tr -d '\r'; }

"$build/wine-run.sh" "$work/game/Velmora.exe" >/dev/null 2>&1 &
launcher_pid=$!
probe wait 30000 >/dev/null || { echo "The launcher window did not appear" >&2; exit 1; }

# Done when every published file sits in the game folder with its digest.
in_place() {
  (cd "$work/site/client" && find . -type f -print0 | xargs -0 md5sum) > "$work/expected.md5"
  (cd "$work/game" && md5sum --quiet -c "$work/expected.md5") >/dev/null 2>&1
}
for _ in $(seq 600); do in_place && break; sleep 0.2; done
in_place || { echo "The game folder did not reach the published state" >&2; exit 1; }
echo "The launcher brought $(wc -l < "$work/expected.md5") files up to date in $work/game"

if [ -n "$velmora_xvfb_pid" ]; then
  sleep 2  # let the last repaint land
  probe shot "$work/velmora.bmp" >/dev/null
  python3 "$root/tools/bmp-to-png.py" "$work/velmora.bmp" "$work/velmora.png"
  echo "Screenshot: $work/velmora.png"
  probe close 10000 >/dev/null || true
else
  echo "Close the launcher window to end the demo."
  wait "$launcher_pid" || true
fi
