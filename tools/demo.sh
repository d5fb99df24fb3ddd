#!/usr/bin/env bash
# Main job: build the launcher, publish a small demo game on a local nginx
# (127.0.0.1 only), and let the launcher bring a fresh game folder up to date
# under Wine. With a display the window stays until you close it; without
# one it runs under Xvfb and a screenshot is written.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
build="${VELMORA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)" --target Velmora duskgame WindowProbe
# The publisher runs natively.
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
cmake -S "$root" -B "$host_build" >/dev/null
cmake --build "$host_build" -j"$(nproc)" --target velmora-publish

work="${VELMORA_DEMO_DIR:-$root/out/demo}"
rm -rf "$work"
mkdir -p "$work/build" "$work/site" "$work/game"

# The game as its developers built it.
python3 "$root/tools/demo/make-demo-game.py" "$work/build"
cp "$build/duskgame.exe" "$work/build/"

# Publish it: files, configuration, news, pictures, manifest last.
"$host_build/tools/publish/velmora-publish" "$work/build" "$work/site" --version 109 \
  --config "$root/tools/demo/config.txt" --news "$root/tools/demo/news.txt" \
  --art "$root/tools/demo/art"

source "$root/tests/support/nginx.sh"
nginx_start "$work/site" 3600
trap 'nginx_stop' EXIT
echo "Update server: $NGINX_URL"

cp "$build/Velmora.exe" "$work/game/"
printf '[Launcher]\r\nUrl=%s\r\n' "$NGINX_URL" > "$work/game/launcher.ini"

source "$root/tools/wine-session.sh"
trap 'velmora_session_end; nginx_stop' EXIT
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
