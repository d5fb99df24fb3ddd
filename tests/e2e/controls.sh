#!/usr/bin/env bash
# The real launcher's controls under Xvfb: Start Game starts the game with
# its quoted path and arguments in the game folder and the launcher closes;
# a missing game shows the message box and the launcher stays; the whole
# window against the demo game on nginx, in Ready and in Failed with Retry,
# kept as screenshots in $VELMORA_BUILD/artifacts; Repair clicked brings
# back a file damaged under its size and write time.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
trap 'nginx_stop; e2e_cleanup' EXIT

artifacts="$VELMORA_BUILD/artifacts"
mkdir -p "$artifacts"

expect_pixel() {  # x y RRGGBB what
  local got
  got=$(probe pixel "$1" "$2") || fail "no pixel at $1,$2"
  [ "$got" = "$3" ] || fail "$4: pixel $1,$2 is $got, expected $3"
}

keep_shot() {  # name
  probe shot "$(winpath "$artifacts/$1.bmp")" >/dev/null || fail "screenshot $1"
  python3 "$VELMORA_SOURCE/tools/bmp-to-png.py" "$artifacts/$1.bmp" "$artifacts/$1.png"
  echo "screenshot: $artifacts/$1.png"
}

# A site on nginx whose launcher/config.txt holds the given lines and which
# has no manifest, so that every run fails and Start Game is offered.
serve_config() {  # lines...
  local site="$e2e_dir/site-$RANDOM"
  mkdir -p "$site/launcher"
  printf '%s\n' "$@" > "$site/launcher/config.txt"
  nginx_stop
  nginx_start "$site" 120
}

failed_and_offering() {
  probe wait-color 42 558 682 592 EB6E5A 20000 >/dev/null || fail "the run did not fail"
  probe wait-color 852 574 853 575 604E2E 5000 >/dev/null || fail "no Retry after the failure"
  expect_pixel 852 490 CEA85C "Start Game enabled"
}

# 1. Start Game: the recorder stands in for the game, in a folder and under
#    a name with blanks.
serve_config "exe=dusk game.exe" "args=-windowed -lang en"
game="$e2e_dir/my game"
start_launcher "$game" "$NGINX_URL"
cp "$VELMORA_BUILD/tests/LaunchRecorder.exe" "$game/dusk game.exe"
failed_and_offering
probe click 852 527 >/dev/null || fail "click on Start Game"
for _ in $(seq 100); do grep -q '^directory=' "$game/launch-record.txt" 2>/dev/null && break; sleep 0.1; done
record=$(tr -d '\r' < "$game/launch-record.txt" 2>/dev/null) || fail "the game was not started"
echo "$record"
want_path="$(winpath "$game")\\dusk game.exe"
[ "$(echo "$record" | field command)" = "\"$want_path\" -windowed -lang en" ] \
  || fail "command line: $(echo "$record" | field command)"
[ "$(echo "$record" | field directory)" = "$(winpath "$game")" ] || fail "working directory"
[ "$(grep -c '^command=' "$game/launch-record.txt")" = 1 ] || fail "the game started more than once"
probe gone 10000 || fail "the launcher did not close after starting the game"

# 2. A missing game: the message box with the full path and the system's
#    error code, owned by the launcher, which stays after OK.
serve_config "exe=missing.exe"
game="$e2e_dir/game-missing"
start_launcher "$game" "$NGINX_URL"
failed_and_offering
probe click 852 527 >/dev/null || fail "click on Start Game"
box=$(probe dialog 10000) || fail "no message box"
echo "$box"
[ "$(echo "$box" | field caption)" = "Tarn Launcher" ] || fail "message box caption"
[ "$(echo "$box" | field owned)" = 1 ] || fail "message box not owned by the launcher"
[ "$(echo "$box" | sed -n 's/^text=//p' | sed -n 1p)" = "Cannot start $(winpath "$game")\\missing.exe" ] \
  || fail "first line of the message"
[ "$(echo "$box" | sed -n 's/^text=//p' | sed -n 2p)" = "(error 2). Is the launcher in the game folder?" ] \
  || fail "second line of the message"
sleep 0.5
probe wait 2000 >/dev/null || fail "the launcher went away"
expect_pixel 852 574 604E2E "still Failed with Retry"
probe close 5000 >/dev/null || fail "launcher did not close"

# 3. The demo game: the complete window once up to date, then in Failed.
demo="$e2e_dir/demo"
mkdir -p "$demo/build"
python3 "$VELMORA_SOURCE/tools/demo/make-demo-game.py" "$demo/build"
cp "$VELMORA_BUILD/duskgame.exe" "$demo/build/"
demo_files="$VELMORA_SOURCE/tools/demo"
publish_tree "$demo/build" "$demo/site" --version 109 --config "$demo_files/config.txt" \
  --news "$demo_files/news.txt" --art "$demo_files/art"
# The same launcher files without the game's manifest: a run that fails.
mkdir -p "$demo/site/broken"
cp -r "$demo/site/launcher" "$demo/site/broken/"
nginx_stop
nginx_start "$demo/site" 200

start_launcher "$demo/game" "$NGINX_URL"
probe wait-color 42 516 482 536 CEA85C 60000 >/dev/null || fail "never up to date"
probe wait-color 300 64 301 65 CEA85C 10000 >/dev/null || fail "no banner frame"
expect_pixel 852 490 CEA85C "Start Game enabled"
expect_pixel 954 70 CEA85C "first link disc"
# The banners turn every 5 s: both dots come from one grab, taken while the
# first banner is up (a busy machine may be past it by the time it looks).
for try in 1 2 3 4 5 6 7 8; do
  dots=$(probe pixel 284 390 302 390 | tr '\n' ' ') || true
  [ "$dots" = "CEA85C 604E2E " ] && break
  sleep 1.5
done
[ "$dots" = "CEA85C 604E2E " ] || fail "first banner dot lit, second dim: got $dots"
expect_pixel 598 200 604E2E "news panel beside the banner"
[ "$(probe pixel 600 501)" != 060608 ] || fail "total bar not full"
[ "$(probe pixel 600 543)" != 060608 ] || fail "file bar not full"
[ "$(probe pixel 852 574)" != 604E2E ] || fail "Retry shown in Ready"
keep_shot window-ready

# 4. Repair, clicked: a file damaged in place with its size and write time
#    kept, which the state cache vouches for, is fetched again.
damaged="$demo/game/readme.txt"
python3 - "$damaged" <<'EOF_PY'
import os, sys
path = sys.argv[1]
st = os.stat(path)
with open(path, "r+b") as f:
    f.write(b"########")
os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
EOF_PY
cmp -s "$damaged" "$demo/site/client/readme.txt" && fail "readme.txt was not damaged"
from=$(wc -l <"$NGINX_ACCESS_LOG")
expect_pixel 640 568 604E2E "Repair active in Ready"
probe click 640 579 >/dev/null || fail "click on Repair"
for _ in $(seq 300); do cmp -s "$damaged" "$demo/site/client/readme.txt" && break; sleep 0.1; done
cmp -s "$damaged" "$demo/site/client/readme.txt" || fail "Repair did not restore readme.txt"
probe wait-color 42 516 482 536 CEA85C 60000 >/dev/null || fail "not up to date after Repair"
fetched=$(tail -n +"$((from + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \(\/client\/[^ ]*\) .*/\1/p' | tr '\n' ' ')
[ "$fetched" = "/client/readme.txt " ] || fail "Repair fetched: $fetched"
echo "Repair fetched: $fetched"
probe close 5000 >/dev/null || fail "launcher did not close"

start_launcher "$demo/game-failed" "${NGINX_URL}broken/"
failed_and_offering
probe wait-color 300 64 301 65 CEA85C 10000 >/dev/null || fail "no banner frame"
keep_shot window-failed
probe close 5000 >/dev/null || fail "launcher did not close"
echo "PASS"
