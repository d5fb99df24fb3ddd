#!/usr/bin/env bash
# The real window's frame under Xvfb: the procedural backdrop with an opaque
# header, then a downloaded background picture, cropped to cover the window,
# under a translucent header. Screenshots of both are kept in
# $VELMORA_BUILD/artifacts (BMP as grabbed, PNG beside it).
source "$VELMORA_SOURCE/tests/support/e2e.sh"

artifacts="$VELMORA_BUILD/artifacts"
mkdir -p "$artifacts"
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

expect_pixel() {  # x y RRGGBB what
  local got
  got=$(probe pixel "$1" "$2") || fail "no pixel at $1,$2"
  [ "$got" = "$3" ] || fail "$4: pixel $1,$2 is $got, expected $3"
}

# Channel n (0 red, 1 green, 2 blue) of a pixel, in decimal.
channel() { local hex; hex=$(probe pixel "$1" "$2"); echo $((16#${hex:$((2 * $3)):2})); }

keep_shot() {  # name
  probe shot "$(winpath "$artifacts/$1.bmp")" >/dev/null || fail "screenshot $1"
  python3 "$VELMORA_SOURCE/tools/bmp-to-png.py" "$artifacts/$1.bmp" "$artifacts/$1.png"
  echo "screenshot: $artifacts/$1.png"
}

start_frame_launcher() {  # url
  start_launcher "$e2e_dir/game-$RANDOM" "$1"
}

stop_launcher() {
  probe close 5000 >/dev/null || fail "launcher did not close"
}

# 1. No server at all: the landscape, and the run fails.
start_frame_launcher "http://127.0.0.1:$(free_port)/"
probe wait-color 42 558 682 592 EB6E5A 20000 >/dev/null || fail "no error status"
# The window region rounds the corners off: stay clear of them.
for x in 12 600 950 985; do expect_pixel "$x" 2 0A0A0C "opaque header"; done
for x in 0 500 999; do expect_pixel "$x" 46 604E2E "separator"; done
expect_pixel 16 23 802248 "tile outline"
expect_pixel 18 23 D24A7C "tile fill"
expect_pixel 20 13 ECD6BE "tile inner border"
expect_pixel 39 32 ECD6BE "tile inner border"
expect_pixel 40 610 0C0C0E "nearest ridge"
[ "$(channel 740 161 0)" -ge 144 ] || fail "no sun disc at 740,161"
keep_shot window-landscape
stop_launcher

# 2. A server with only a background: four vertical bands of 200 pixels on
#    an 800 x 400 JPEG (band edges on whole 8 x 8 blocks, so the colours come
#    back exact). Covering 1000 x 620 keeps the middle 645.2 columns, so the
#    bands meet near x = 190, 500 and 810.
site="$e2e_dir/site"
mkdir -p "$site/launcher"
"$VELMORA_WINE" "$VELMORA_BUILD/tests/MakeJpeg.exe" "$(winpath "$site/launcher/bg.jpg")" 800 400 \
  C00000 00C000 C0C000 0000C0 || fail "no background picture made"
port=$(free_port)
timeout 120 python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
e2e_pids+=($!)
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
start_frame_launcher "http://127.0.0.1:$port/"
probe wait-color 100 55 101 56 C00000 20000 >/dev/null || fail "background picture not shown"
probe wait-color 42 558 682 592 EB6E5A 20000 >/dev/null || fail "no error status"
expect_pixel 5 55 C00000 "left band"
expect_pixel 180 55 C00000 "left band, cropped not stretched"
expect_pixel 200 55 00C000 "second band"
expect_pixel 800 55 C0C000 "third band"
expect_pixel 995 55 0000C0 "right band"
expect_pixel 300 452 00C000 "picture between the panels"
# Header at alpha 170 over the green band: about 7, 71, 7.
g=$(channel 300 2 1)
[ "$g" -ge 66 ] && [ "$g" -le 76 ] || fail "header over the picture has green $g, expected about 71"
expect_pixel 500 46 604E2E "separator over the picture"
keep_shot window-background
stop_launcher
echo "PASS"
