#!/usr/bin/env bash
# Pause and Resume, and the cap, with the real launcher under Wine against
# nginx:
#   1. four files downloading on four transfers (nginx sending each at
#      256 KB/s) are paused by the control
#      where Repair sits: it then reads Resume, no file grows and no request
#      is open; Resume finishes them identical, and nginx sent each file no
#      more than its size and the bytes in flight when the pause came;
#   2. closing the window while paused ends the run at once, keeping the
#      partial files;
#   3. launcher.ini's MaxDownloadRate= holds the rate of a few seconds'
#      download near the cap, over config.txt's maxrate=.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
trap 'probe close 3000 >/dev/null 2>&1 || true; nginx_stop; e2e_cleanup' EXIT

mib=1048576
# What one transfer may have had in flight at the pause, beyond its file:
# what nginx sent ahead (limit_rate lets it run up to a second's worth
# ahead, 256 KiB here) and WinHTTP's and the sockets' buffers.
in_flight=$((512 * 1024))
size=$((2 * mib))
files="a.bin b.bin c.bin d.bin"
build="$e2e_dir/build"
mkdir -p "$build"
for f in $files; do head -c "$size" /dev/urandom >"$build/$f"; done
echo "connections=4" >"$e2e_dir/config.txt"
site="$e2e_dir/site"
publish_tree "$build" "$site" --version 1 --config "$e2e_dir/config.txt"

partial_bytes() {  # game
  local sum=0 f size
  for f in $files; do
    size=$(stat -c %s "$1/$f.tarndl" 2>/dev/null || stat -c %s "$1/$f" 2>/dev/null || echo 0)
    sum=$((sum + size))
  done
  echo "$sum"
}
wait_partial_bytes() {  # game bytes seconds
  for _ in $(seq $(($3 * 10))); do
    [ "$(partial_bytes "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# Bytes nginx sent of /client/FILE, over every request.
sent_of() {  # file
  awk -v want="\"GET /client/$1 HTTP/1.1\"" '
    { split($0, q, "\""); line = "\"" q[2] "\""; n = split(q[3], rest, " ") }
    line == want { sum += rest[2] } END { print sum + 0 }' "$NGINX_ACCESS_LOG"
}
# The control: its outline is gold-brown while it acts, gold under the
# pointer (which stays there after a click).
# Waits up to 3 s for the next paint.
control_active() {
  for _ in $(seq 15); do
    case "$(probe pixel 640 568)" in 604E2E | CEA85C) return 0 ;; esac
    sleep 0.2
  done
  return 1
}

# 1. Pause, then Resume.
NGINX_LIMIT_RATE=256k nginx_start "$site" 300
game="$e2e_dir/game"
start_launcher "$game" "$NGINX_URL"
wait_partial_bytes "$game" $((1 * mib)) 60 || fail "the download did not start"
control_active || fail "no Pause while downloading"
probe click 640 579 >/dev/null || fail "click on Pause"
sleep 1.5
paused_at=$(partial_bytes "$game")
requests_at=$(wc -l <"$NGINX_ACCESS_LOG")
sleep 3
[ "$(partial_bytes "$game")" = "$paused_at" ] || fail "files grew while paused"
# nginx logs a request when it ends: each of the four has ended.
[ "$(wc -l <"$NGINX_ACCESS_LOG")" = "$requests_at" ] || fail "requests while paused"
[ "$(grep -c '"GET /client/' "$NGINX_ACCESS_LOG")" -ge 4 ] || fail "transfers still open while paused"
control_active || fail "no Resume while paused"
mkdir -p "$VELMORA_BUILD/artifacts"
probe shot "$(winpath "$VELMORA_BUILD/artifacts/paused.bmp")" >/dev/null || fail "screenshot"
python3 "$VELMORA_SOURCE/tools/bmp-to-png.py" "$VELMORA_BUILD/artifacts/paused.bmp" \
  "$VELMORA_BUILD/artifacts/paused.png"
echo "paused with $paused_at bytes of $((4 * size))"
[ "$paused_at" -lt $((4 * size)) ] || fail "everything arrived before the pause"
probe click 640 579 >/dev/null || fail "click on Resume"
for f in $files; do
  for _ in $(seq 300); do cmp -s "$build/$f" "$game/$f" && break; sleep 0.1; done
  cmp -s "$build/$f" "$game/$f" || fail "$f not identical after Resume"
done
for f in $files; do
  sent=$(sent_of "$f")
  ranges=$(grep -c "\"GET /client/$f HTTP/1.1\" 206" "$NGINX_ACCESS_LOG" || true)
  echo "$f: $sent bytes sent, $ranges range requests"
  [ "$sent" -le $((size + in_flight)) ] || grep "/client/$f" "$NGINX_ACCESS_LOG" >&2
  [ "$sent" -le $((size + in_flight)) ] || fail "$f sent $sent bytes, more than its size and a pause's bytes in flight"
  [ "$ranges" -ge 1 ] || fail "$f not resumed with a range"
done
probe close 10000 >/dev/null || fail "the launcher did not close"

# 2. Closing while paused.
game="$e2e_dir/game-closed"
start_launcher "$game" "$NGINX_URL"
wait_partial_bytes "$game" $((512 * 1024)) 60 || fail "the second download did not start"
probe click 640 579 >/dev/null || fail "click on Pause"
sleep 1
kept=$(partial_bytes "$game")
out=$(probe close 10000) || fail "the process did not end when closed while paused"
ms=$(echo "$out" | field exit_ms)
echo "closed while paused: ended ${ms} ms after WM_CLOSE, $kept bytes kept"
# Wine's own 2 s wait for the withdrawn window comes first (see startup.sh).
[ "$ms" -lt 3500 ] || fail "closing while paused took ${ms} ms"
[ "$(partial_bytes "$game")" -ge "$kept" ] || fail "partial files lost on close"
nginx_stop

# 3. The cap: the player's 1,000 KB/s over the publisher's 300.
echo "maxrate=300" >>"$e2e_dir/config.txt"
for f in $files; do head -c $((4 * mib)) /dev/urandom >"$build/$f"; done
site="$e2e_dir/site-capped"
publish_tree "$build" "$site" --version 1 --config "$e2e_dir/config.txt"
nginx_start "$site" 300
game="$e2e_dir/game-capped"
mkdir -p "$game"
cp "$VELMORA_BUILD/Velmora.exe" "$game/"
printf '[Launcher]\r\nUrl=%s\r\nMaxDownloadRate=1000\r\n' "$NGINX_URL" >"$game/launcher.ini"
launch "$game/Velmora.exe"
probe wait 20000 >/dev/null || fail "no launcher window"
wait_partial_bytes "$game" $((512 * 1024)) 60 || fail "the capped download did not start"
start_bytes=$(partial_bytes "$game")
start_ns=$(date +%s%N)
sleep 6
end_bytes=$(partial_bytes "$game")
end_ns=$(date +%s%N)
rate=$(( (end_bytes - start_bytes) * 1000000000 / (end_ns - start_ns) / 1024 ))
echo "capped at 1000 KB/s: measured $rate KB/s"
# Within 15 %: a short measure on a loaded machine; bench/cap.sh holds 5 %.
[ "$rate" -ge 850 ] && [ "$rate" -le 1150 ] || fail "measured $rate KB/s under a cap of 1000 KB/s"
probe close 10000 >/dev/null || fail "the capped launcher did not close"
echo PASS
