#!/usr/bin/env bash
# A server that sends headers and then nothing: the launcher's window still
# closes at once and its process ends, whether the manifest or a game file
# is held back.
source "$VELMORA_SOURCE/tests/support/e2e.sh"

site="$e2e_dir/site"
mkdir -p "$e2e_dir/build"
echo "game data" > "$e2e_dir/build/data.bin"
publish_tree "$e2e_dir/build" "$site" --version 1

for stalled in /manifest.txt /client/data.bin; do
  exec 3< <(python3 "$VELMORA_SOURCE/tests/support/stall_server.py" "$site" 120 "$stalled")
  server_pid=$!
  on_exit "kill $server_pid"
  read -r port <&3

  game="$e2e_dir/game$RANDOM"
  start_launcher "$game" "http://127.0.0.1:$port/"
  sleep 3  # the run is now waiting for the held-back body
  out=$(probe close 10000) || fail "the process did not end with $stalled held back"
  ms=$(echo "$out" | field exit_ms)
  echo "$stalled held back: process ended ${ms} ms after WM_CLOSE"
  # Wine's own 2 s wait for the withdrawn window comes first (see startup.sh).
  [ "$ms" -lt 3500 ] || fail "closing took ${ms} ms with $stalled held back"
  [ ! -e "$game/data.bin" ] || fail "a held-back file appeared in the game folder"
  kill "$server_pid" 2>/dev/null || true
done
echo PASS
