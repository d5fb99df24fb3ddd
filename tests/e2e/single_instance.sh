#!/usr/bin/env bash
# One launcher per game folder, with the real executable under Wine: a
# second start on the same folder (its path spelled in capitals) brings the
# first window back from the taskbar and ends by itself at once, leaving
# everything alone (the self-update backup too); a launcher in another
# folder starts as usual beside it.
source "$VELMORA_SOURCE/tests/support/e2e.sh"

# Nothing listens there: each run fails at once and its window stays.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
game="$e2e_dir/game"
start_launcher "$game" "http://127.0.0.1:$port/"
first_exe=$VELMORA_PROBE_EXE
echo "left by a self-update" >"$game/Velmora.exe.old"

fact() {  # key: from the probed launcher's facts
  probe wait 5000 | field "$1"
}
wait_fact() {  # key value seconds
  local i
  for i in $(seq $(($3 * 5))); do
    [ "$(fact "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

probe click 929 23 >/dev/null || fail "click on the minimise button"
wait_fact iconic 1 10 || fail "the first launcher did not minimise"

second="$(winpath "$game" | tr '[:lower:]' '[:upper:]')\\Velmora.exe"
start=$(date +%s%N)
timeout 60 "$VELMORA_WINE" "$second" >/dev/null 2>&1 || fail "the second launcher did not end cleanly ($?)"
ms=$((($(date +%s%N) - start) / 1000000))
echo "second start ended after $ms ms"
[ "$ms" -lt 15000 ] || fail "the second launcher took $ms ms to end"
wait_fact iconic 0 10 || fail "the first launcher was not restored"
[ "$(fact count)" = 1 ] || fail "more than one launcher window for the folder"
[ -e "$game/Velmora.exe.old" ] || fail "the second start deleted the backup"

start_launcher "$e2e_dir/other" "http://127.0.0.1:$port/"
[ "$(fact count)" = 1 ] || fail "no window of the launcher in the other folder"
probe close 10000 >/dev/null || fail "the other launcher did not close"
VELMORA_PROBE_EXE=$first_exe
[ "$(fact count)" = 1 ] || fail "the first launcher's window is gone"
probe close 10000 >/dev/null || fail "the first launcher did not close"
echo "PASS"
