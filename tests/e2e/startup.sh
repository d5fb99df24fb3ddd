#!/usr/bin/env bash
# The real launcher under Wine: window facts, the backup removed at start,
# a run against a closed port ending in the error state, a prompt close.
source "$VELMORA_SOURCE/tests/support/e2e.sh"

game="$e2e_dir/game"
mkdir -p "$game"
cp "$VELMORA_BUILD/Velmora.exe" "$game/"
echo "left by a self-update" > "$game/Velmora.exe.old"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
printf '[Launcher]\r\nUrl=http://127.0.0.1:%s\r\n' "$port" > "$game/launcher.ini"

launch "$game/Velmora.exe"
facts=$(probe wait 20000) || fail "no launcher window"
echo "$facts"
[ "$(echo "$facts" | field class)" = TarnLauncher ] || fail "class"
[ "$(echo "$facts" | field title)" = "Orlen Quillon Velmora" ] || fail "title"
[ "$(echo "$facts" | field width)" = 1000 ] || fail "width"
[ "$(echo "$facts" | field height)" = 620 ] || fail "height"
[ "$(echo "$facts" | field popup)" = 1 ] && [ "$(echo "$facts" | field caption)" = 0 ] \
  && [ "$(echo "$facts" | field appwindow)" = 1 ] || fail "window styles"
wl=$(echo "$facts" | field work_left); wr=$(echo "$facts" | field work_right)
wt=$(echo "$facts" | field work_top); wb=$(echo "$facts" | field work_bottom)
[ "$(echo "$facts" | field x)" = $((wl + (wr - wl - 1000) / 2)) ] || fail "not centred horizontally"
[ "$(echo "$facts" | field y)" = $((wt + (wb - wt - 620) / 2)) ] || fail "not centred vertically"

[ ! -e "$game/Velmora.exe.old" ] || fail "Velmora.exe.old was not deleted at start"

# The failed run shows its status line in the error colour.
probe wait-color 42 558 682 592 EB6E5A 20000 || fail "no error status after an unreachable server"
probe shot "$e2e_dir/startup.bmp" >/dev/null

out=$(probe close 5000) || fail "process did not end after WM_CLOSE"
echo "$out"
ms=$(echo "$out" | field exit_ms)
# Without a window manager, Wine's X11 driver waits up to 2 s for a shown
# window to be withdrawn before it is destroyed; a trivial window takes
# as long. Anything beyond that would be ours.
[ "$ms" -lt 3500 ] || fail "closing took ${ms} ms"
echo "PASS"
