#!/usr/bin/env bash
# The console front-end velmora-update.exe under Wine against nginx:
#   1. a fresh folder becomes identical to the build, Velmora.exe included,
#      with a line for every file and exit code 0;
#   2. a second run fetches no game file and exits 0;
#   3. --verify-only names a damaged and a missing file, fetches nothing,
#      changes nothing and exits 11;
#   4. a server that cannot be reached gives 3, bad arguments 2; a console
#      built with a key (VelmoraUpdateSignedTest.exe) takes a signed update
#      and refuses an unsigned one with 4;
#   5. a drive too small for the update gives 6 (skipped without a tmpfs);
#   6. a run stopped by Ctrl+C (exit 10) or killed mid-download leaves
#      its partial file, and the next run resumes it with a range request;
#      while a run is on, a second one in its folder gives 12.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
on_exit nginx_stop

source "$VELMORA_SOURCE/tests/support/console.sh"
make_game() {  # FOLDER URL
  mkdir -p "$1"
  printf '[Launcher]\r\nUrl=%s\r\n' "$2" >"$1/launcher.ini"
}
log_lines() { wc -l <"$NGINX_ACCESS_LOG"; }
requests_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \([^ ]*\) .*/\1/p'; }
same_as_published() {  # BUILD LAUNCHER GAME
  diff -r -x launcher.ini -x Velmora.exe "$1" "$3" && cmp -s "$2" "$3/Velmora.exe"
}

build="$e2e_dir/build"
python3 "$VELMORA_SOURCE/tools/demo/make-demo-game.py" "$build"
launcher="$e2e_dir/Velmora-1.exe"
cp "$VELMORA_BUILD/Velmora.exe" "$launcher"
mkdir -p "$e2e_dir/www"
publish_tree "$build" "$e2e_dir/www/site" --version 1 --launcher "$launcher"
# Slow enough that the kill below lands while the largest file arrives.
NGINX_LIMIT_RATE=2m nginx_start "$e2e_dir/www" 280
url="${NGINX_URL}site/"
files=$(($(find "$build" -type f | wc -l) + 1))

# 1. A fresh install.
game="$e2e_dir/game"
make_game "$game" "$url"
run_console --folder "$(winpath "$game")"
expect_code 0 "a fresh install"
same_as_published "$build" "$launcher" "$game" || fail "the game folder differs from the build"
[ "$(grep -c '^\[[0-9]*/'"$files"'\] ' "$e2e_dir/out")" -eq "$files" ] ||
  { cat "$e2e_dir/out"; fail "not one line for each of the $files files"; }
grep -qx '\[[0-9]*/[0-9]*\] Velmora.exe' "$e2e_dir/out" || fail "no line for Velmora.exe"
grep -q '^ *[0-9]*%  .* of .*' "$e2e_dir/out" || fail "no progress line"
grep -qx 'Update finished (version 1). Have fun!' "$e2e_dir/out" || fail "no closing line"
[ -z "$(find "$game" -name '*.tarndl')" ] || fail "a partial file is left"
echo "fresh install: $files files, exit 0"

# 2. A second run: nothing of the game, and no artwork.
from=$(log_lines)
run_console --folder "$(winpath "$game")"
expect_code 0 "a second run"
got=$(requests_since "$from" | sort | tr '\n' ' ')
want="/site/launcher/config.txt /site/launcher/news.txt /site/launcher/strings.txt /site/manifest.txt "
[ "$got" = "$want" ] || fail "the second run asked for: $got"
grep -qx 'Your game is up to date (version 1).' "$e2e_dir/out" || fail "no up-to-date line"
echo "second run: $got"

# 3. --verify-only: one file damaged under its size, one gone.
printf 'XXXX' | dd of="$game/data/maps/Val désert.map" bs=1 seek=100 conv=notrunc status=none
rm "$game/data/text/line03.txt"
from=$(log_lines)
run_console --verify-only --folder "$(winpath "$game")"
expect_code 11 "--verify-only with a damaged file"
grep -qx 'wrong digest: data\\maps\\Val désert.map' "$e2e_dir/out" || { cat "$e2e_dir/out"; fail "the damaged file is not named"; }
grep -qx 'missing: data\\text\\line03.txt' "$e2e_dir/out" || fail "the missing file is not named"
[ "$(grep -c '^\(missing\|wrong size\|wrong digest\): ' "$e2e_dir/out")" -eq 2 ] || fail "more files named than differ"
[ -z "$(requests_since "$from" | grep '/client/')" ] || fail "--verify-only fetched a game file"
[ ! -e "$game/data/text/line03.txt" ] || fail "--verify-only restored a file"
run_console --folder "$(winpath "$game")"
expect_code 0 "the run after --verify-only"
same_as_published "$build" "$launcher" "$game" || fail "the run did not repair the folder"
run_console --verify-only --folder "$(winpath "$game")"
expect_code 0 "--verify-only of a current folder"
echo "verify-only: names the damaged and the missing file, exit 11; 0 once repaired"

# 4. No server, and bad arguments.
port=$(nginx_free_port)
make_game "$e2e_dir/nowhere" "http://127.0.0.1:$port/"
run_console --folder "$(winpath "$e2e_dir/nowhere")"
expect_code 3 "a server that cannot be reached"
run_console --folder
expect_code 2 "--folder without a folder"
grep -q '^usage: velmora-update' "$e2e_dir/out" || fail "no usage text"
run_console --fast
expect_code 2 "an unknown argument"
echo "unreachable server: exit 3; bad arguments: exit 2"

key="$VELMORA_BUILD/test-signing-key.pem"
publish_tree "$build" "$e2e_dir/www/signed" --version 1 --launcher "$launcher" --key "$key"
# The assignment holds for the call alone.
signed_console() { console="$VELMORA_BUILD/tests/VelmoraUpdateSignedTest.exe" run_console "$@"; }
make_game "$e2e_dir/signed" "${NGINX_URL}signed/"
signed_console --folder "$(winpath "$e2e_dir/signed")"
expect_code 0 "a signed update with the key built in"
same_as_published "$build" "$launcher" "$e2e_dir/signed" || fail "the signed install differs from the build"
# The same folder pointed at the unsigned publish.
make_game "$e2e_dir/signed" "$url"
from=$(log_lines)
signed_console --folder "$(winpath "$e2e_dir/signed")"
expect_code 4 "an unsigned update with a key built in"
grep -qx 'The update could not be verified. You can still start the game, or press Retry.' \
  "$e2e_dir/out" || fail "no unverified line"
[ -z "$(requests_since "$from" | grep '/client/')" ] || fail "an unverified update fetched a game file"
echo "with a key: signed update exit 0, unsigned one exit 4"

# 5. A drive of 1 MiB for a game of several.
drive="$e2e_dir/drive"
mkdir -p "$drive"
if mount -t tmpfs -o size=1m velmora-console-drive "$drive" 2>/dev/null; then
  on_exit "umount '$drive'"
  make_game "$drive/game" "$url"
  run_console --folder "$(winpath "$drive/game")"
  expect_code 6 "a drive without room"
  grep -q '^Not enough disk space' "$e2e_dir/out" || fail "no disk-space line"
  echo "small drive: exit 6"
else
  echo "SKIPPED small drive: mounting a tmpfs is not allowed here"
fi

# 6. Stopped while the largest file arrives, then run again: the partial
#    file is kept and resumed.
big="$build/data/pak/base.pak"
expect_kept_and_resumed() {  # GAME HOW
  local partial="$1/data/pak/base.pak.tarndl" kept from resumed
  kept=$(stat -c %s "$partial" 2>/dev/null || echo 0)
  [ "$kept" -ge 1048576 ] || fail "$2: no partial file of 1 MiB or more ($kept bytes)"
  [ "$kept" -lt "$(stat -c %s "$big")" ] || fail "$2: the file was complete before the stop"
  from=$(log_lines)
  run_console --folder "$(winpath "$1")"
  expect_code 0 "the run after $2"
  same_as_published "$build" "$launcher" "$1" || fail "the resumed install differs from the build"
  resumed=$(tail -n +"$((from + 1))" "$NGINX_ACCESS_LOG" | grep '^"GET /site/client/data/pak/base.pak ' || true)
  echo "$resumed" | grep -q '" 206 [0-9]* "bytes='"$kept"'-"' || fail "base.pak was not resumed after $2: $resumed"
  echo "$2 at $kept bytes of base.pak; the next run resumed it: $resumed"
}

# Ctrl+C at the console.
game3="$e2e_dir/game3"
make_game "$game3" "$url"
code=0
"$VELMORA_WINE" "$VELMORA_BUILD/tests/PressCtrlC.exe" "$(winpath "$game3/data/pak/base.pak.tarndl")" \
  1048576 "$(winpath "$console")" --folder "$(winpath "$game3")" >"$e2e_dir/out" 2>&1 || code=$?
expect_code 10 "Ctrl+C mid-download"
grep -qx 'velmora-update: stopped; partial files are kept for the next run (exit 10)' "$e2e_dir/out" ||
  fail "no stop line"
expect_kept_and_resumed "$game3" "Ctrl+C"

# A kill, which no handler sees.
game2="$e2e_dir/game2"
make_game "$game2" "$url"
"$VELMORA_WINE" "$console" --folder "$(winpath "$game2")" >"$e2e_dir/killed.out" 2>&1 &
pid=$!
e2e_pids+=("$pid")
wait_partial() {  # BYTES
  for _ in $(seq 300); do
    [ "$(stat -c %s "$game2/data/pak/base.pak.tarndl" 2>/dev/null || echo 0)" -ge "$1" ] && return
    sleep 0.05
  done
}
# Once the download is on, the folder is taken.
wait_partial 1
run_console --folder "$(winpath "$game2")"
expect_code 12 "a second updater in a folder being updated"
echo "a second updater in a folder being updated: exit 12"
wait_partial 1048576
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
expect_kept_and_resumed "$game2" "a kill"
echo "PASS"
