#!/usr/bin/env bash
# The real launcher under Wine against nginx serving a published demo game:
#   1. a fresh folder becomes identical to the build folder;
#   2. a second start fetches only configuration, news, manifest and artwork;
#   3. a newer launcher published as Velmora.exe replaces the running one,
#      the new process starts and its start-up deletes Velmora.exe.old.
# With VELMORA_E2E_GAME_CHARS (see e2e/long_paths.sh) the game folder has
# that many characters, the build adds files whose full paths there pass
# 300, and the first start resumes a partial file of one of them.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
# A launcher still open after a failure is asked to close.
trap 'probe close 3000 >/dev/null 2>&1 || true; nginx_stop; e2e_cleanup' EXIT

publish() {  # BUILD OUT VERSION LAUNCHER
  local demo="$VELMORA_SOURCE/tools/demo"
  publish_tree "$1" "$2" --version "$3" --launcher "$4" --config "$demo/config.txt" \
    --news "$demo/news.txt" --art "$demo/art"
}

# The state cache under the prefix's LOCALAPPDATA (the prefix that
# wine-run.sh uses).
prefix="${VELMORA_WINEPREFIX:-$VELMORA_BUILD/wineprefix}"
local_app_data=$("$VELMORA_WINE" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
cache=$("$VELMORA_WINE" winepath -u "$local_app_data" 2>/dev/null | tr -d '\r')
[ -d "$cache" ] || fail "no local application-data folder ($local_app_data) in $prefix"

mtime() { stat -c %Y.%y "$1" 2>/dev/null || echo none; }
# The game folder holds the build and the published launcher.
same_as_published() {  # BUILD LAUNCHER
  diff -r -x launcher.ini -x Velmora.exe "$1" "$game" && cmp -s "$2" "$game/Velmora.exe"
}
# Until the cache file is written again: the end of a run's download pass.
wait_cache_written() {  # previous-mtime seconds
  for _ in $(seq $(($2 * 10))); do
    [ "$(mtime "$cache")" != "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
log_lines() { wc -l <"$NGINX_ACCESS_LOG"; }
# Request targets logged after line $1.
requests_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \([^ ]*\) .*/\1/p'; }
wait_artwork() {  # from-line
  for _ in $(seq 100); do
    [ "$(requests_since "$1" | grep -c '^/launcher/.*\.jpg$')" -ge 6 ] && return 0
    sleep 0.1
  done
  return 1
}

build="$e2e_dir/build"
python3 "$VELMORA_SOURCE/tools/demo/make-demo-game.py" "$build"
cp "$VELMORA_BUILD/duskgame.exe" "$build/"
game=$(game_folder)
cache=$(state_file "${cache%/}/OrlenQuillon" "$game" dat)
rm -f "$cache"
if [ -n "${VELMORA_E2E_GAME_CHARS:-}" ]; then
  # Plugin folders 110 characters deep, and a partial file of the larger
  # file waiting to be resumed.
  deep="plugins/$(printf 'p%.0s' $(seq 60))/$(printf 'q%.0s' $(seq 30))"
  mkdir -p "$build/$deep"
  head -c 2000 /dev/urandom >"$build/$deep/settings.cfg"
  head -c 400000 /dev/urandom >"$build/$deep/textures.pak"
  mkdir -p "$game/$deep"
  head -c 150000 "$build/$deep/textures.pak" >"$game/$deep/textures.pak.tarndl"
  [ "$(winpath "$game/$deep/textures.pak.tarndl" | wc -c)" -gt 301 ] ||
    fail "the deep paths are not over 300 characters"
fi
launcher1="$e2e_dir/Velmora-1.exe"
cp "$VELMORA_BUILD/Velmora.exe" "$launcher1"
publish "$build" "$e2e_dir/site1" 1 "$launcher1"
ln -s "$e2e_dir/site1" "$e2e_dir/www"
nginx_start "$e2e_dir/www" 280

# 1. First start: the whole game arrives.
start_launcher "$game" "$NGINX_URL"
wait_cache_written none 120 || fail "the first run did not end"
same_as_published "$build" "$launcher1" || fail "the game folder differs from the build"
files=$(($(find "$build" -type f | wc -l) + 1))
[ "$(wc -l <"$cache")" -eq "$files" ] || fail "the cache does not list every file"
if [ -n "${VELMORA_E2E_GAME_CHARS:-}" ]; then
  grep -q "^\"GET /client/$deep/textures.pak HTTP/1.1\" 206 250000 \"bytes=150000-\"" \
    "$NGINX_ACCESS_LOG" || fail "the partial file was not resumed"
  win=$(winpath "$game")
  echo "deep folder: ${#win} characters, the partial file resumed"
fi
probe close 10000 >/dev/null || fail "the launcher did not close"
echo "first start: $files files in place"

# 2. Second start: nothing but the launcher's own resources.
from=$(log_lines)
before=$(mtime "$cache")
launch "$game/Velmora.exe"
probe wait 20000 >/dev/null || fail "no launcher window"
wait_cache_written "$before" 60 || fail "the second run did not end"
wait_artwork "$from" || fail "the artwork was not fetched"
probe close 10000 >/dev/null || fail "the launcher did not close"
got=$(requests_since "$from" | sort | tr '\n' ' ')
want="/launcher/banner1.jpg /launcher/banner2.jpg /launcher/banner3.jpg /launcher/banner4.jpg /launcher/banner5.jpg /launcher/bg.jpg /launcher/config.txt /launcher/news.txt /launcher/strings.txt /manifest.txt "
[ "$got" = "$want" ] || fail "second start asked for: $got"
echo "second start: $got"

# 3. A newer launcher: the same program with bytes appended.
launcher2="$e2e_dir/Velmora-2.exe"
cp "$launcher1" "$launcher2"
printf 'a newer build' >>"$launcher2"
publish "$build" "$e2e_dir/site2" 2 "$launcher2"
ln -sfn "$e2e_dir/site2" "$e2e_dir/www"
from=$(log_lines)
launch "$game/Velmora.exe"
old_pid=$e2e_last_pid
for _ in $(seq 300); do cmp -s "$launcher2" "$game/Velmora.exe" && break; sleep 0.1; done
cmp -s "$launcher2" "$game/Velmora.exe" || fail "Velmora.exe was not replaced"
[ ! -e "$game/Velmora.exe.tarndl" ] || fail "Velmora.exe.tarndl is still there"
# The old process closes its window and ends by itself.
for _ in $(seq 200); do kill -0 "$old_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$old_pid" 2>/dev/null || fail "the old launcher did not end"
# The new process runs an update of its own and finds everything current.
for _ in $(seq 300); do
  [ "$(requests_since "$from" | grep -c '^/manifest.txt$')" -ge 2 ] && break
  sleep 0.1
done
[ "$(requests_since "$from" | grep -c '^/manifest.txt$')" -ge 2 ] || fail "the new launcher did not run"
probe wait 20000 >/dev/null || fail "no window of the new launcher"
[ "$(requests_since "$from" | grep -c '^/client/')" -eq 1 ] || fail "more than the launcher was fetched"
# The new process starts while the old one still holds its file (it is
# closing its window), so its start-up may not yet be able to delete the
# backup; the Part allows that. Any start after the old process ended does.
if [ -e "$game/Velmora.exe.old" ]; then
  cmp -s "$launcher1" "$game/Velmora.exe.old" || fail "the backup is not the old launcher"
  echo "backup kept while the old launcher was still closing; starting once more"
  probe close 10000 >/dev/null || fail "the new launcher did not close"
  launch "$game/Velmora.exe"
  probe wait 20000 >/dev/null || fail "no launcher window"
  for _ in $(seq 100); do [ ! -e "$game/Velmora.exe.old" ] && break; sleep 0.1; done
fi
[ ! -e "$game/Velmora.exe.old" ] || fail "Velmora.exe.old is still there"
same_as_published "$build" "$launcher2" || fail "the game folder differs from what was published"
probe close 10000 >/dev/null || fail "the launcher did not close"
echo "self-update: Velmora.exe replaced, new process started, backup removed"
echo "PASS"
