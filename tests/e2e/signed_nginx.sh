#!/usr/bin/env bash
# A launcher built with a key (VelmoraSignedTest.exe, trusting the build
# folder's test-signing-key.pem) under Wine against nginx serving signed
# publishes:
#   1. a fresh folder is installed and the version floor written;
#   2. a newer signed launcher replaces the running one and, carrying the
#      same key, completes its own run;
#   3. through a proxy of ours, one changed byte of manifest.txt, or an
#      older signed manifest, fails the run before anything under client/
#      is asked for, with the game folder and Velmora.exe unchanged;
#   4. a changed launcher/config.txt counts as missing: Start Game runs the
#      default duskgame.exe, not the attacker's exe=.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
trap 'probe close 3000 >/dev/null 2>&1 || true; nginx_stop; e2e_cleanup' EXIT

key="$VELMORA_BUILD/test-signing-key.pem"
signed="$VELMORA_BUILD/tests/VelmoraSignedTest.exe"
[ -f "$key" ] && [ -f "$signed" ] || fail "no test key or VelmoraSignedTest.exe in $VELMORA_BUILD"
demo="$VELMORA_SOURCE/tools/demo"
publish() {  # BUILD OUT VERSION LAUNCHER
  publish_tree "$1" "$2" --version "$3" --launcher "$4" --config "$demo/config.txt" \
    --news "$demo/news.txt" --art "$demo/art" --key "$key"
}

# The floor lives beside the state cache, under the prefix's LOCALAPPDATA.
local_app_data=$("$VELMORA_WINE" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
state=$("$VELMORA_WINE" winepath -u "$local_app_data" 2>/dev/null | tr -d '\r')
[ -d "$state" ] || fail "no local application-data folder ($local_app_data)"
state="${state%/}/OrlenQuillon"
wait_floor() {  # VERSION
  for _ in $(seq 300); do [ "$(cat "$floor_file" 2>/dev/null)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Every file of the game folder with its digest, the launcher included (not
# the backup of a self-update, which a start may delete).
snapshot() {
  (cd "$game" && find . -type f ! -name launcher.ini ! -name Velmora.exe.old -print0 |
    sort -z | xargs -0 md5sum)
}

# Starts the proxy in front of nginx with the given rules; its log is $proxy_log.
start_proxy() {
  proxy_log="$e2e_dir/proxy-$RANDOM.log"
  : >"$proxy_log"
  exec 3< <(python3 "$VELMORA_SOURCE/tests/support/tamper_proxy.py" "$NGINX_URL" "$proxy_log" 120 "$@")
  on_exit "kill $!"
  read -r proxy_port <&3
  printf '[Launcher]\r\nUrl=http://127.0.0.1:%s/\r\n' "$proxy_port" >"$game/launcher.ini"
}

# The game as built: the recorder stands in for duskgame.exe, so that
# Start Game shows what it ran.
build="$e2e_dir/build"
python3 "$demo/make-demo-game.py" "$build"
cp "$VELMORA_BUILD/tests/LaunchRecorder.exe" "$build/duskgame.exe"
launcher1="$e2e_dir/Velmora-1.exe"
cp "$signed" "$launcher1"
publish "$build" "$e2e_dir/site1" 1 "$launcher1"
for name in manifest.txt launcher/config.txt launcher/news.txt; do
  [ -s "$e2e_dir/site1/$name.sig" ] || fail "$name.sig was not published"
done
ln -s "$e2e_dir/site1" "$e2e_dir/www"
nginx_start "$e2e_dir/www" 280
game="$e2e_dir/game"
floor_file=$(state_file "$state" "$game" ver)
cache_file=$(state_file "$state" "$game" dat)
rm -f "$floor_file" "$cache_file"
on_exit "rm -f '$floor_file'"

# 1. A fresh install from a signed publish.
mkdir -p "$game"
cp "$launcher1" "$game/Velmora.exe"
printf '[Launcher]\r\nUrl=%s\r\n' "$NGINX_URL" >"$game/launcher.ini"
launch "$game/Velmora.exe"
probe wait 20000 >/dev/null || fail "no launcher window"
wait_folder_matches "$e2e_dir/site1" "$game" 120 || fail "the signed publish was not installed"
wait_floor 1 || fail "the version floor is not 1: $(cat "$floor_file" 2>/dev/null)"
for target in /manifest.txt.sig /launcher/config.txt.sig /launcher/news.txt.sig; do
  grep -q "\"GET $target HTTP/1.1\" 200" "$NGINX_ACCESS_LOG" || fail "$target was not asked for"
done
probe close 10000 >/dev/null || fail "the launcher did not close"
echo "install: $(find "$game" -type f | wc -l) files, floor 1"

# 2. A self-update to a newer signed launcher with the same key.
launcher2="$e2e_dir/Velmora-2.exe"
cp "$launcher1" "$launcher2"
printf 'a newer build' >>"$launcher2"
publish "$build" "$e2e_dir/site2" 2 "$launcher2"
ln -sfn "$e2e_dir/site2" "$e2e_dir/www"
launch "$game/Velmora.exe"
for _ in $(seq 300); do cmp -s "$launcher2" "$game/Velmora.exe" && break; sleep 0.1; done
cmp -s "$launcher2" "$game/Velmora.exe" || fail "Velmora.exe was not replaced"
# Only the new process, which verifies with its own key, can reach Ready.
wait_floor 2 || fail "the new launcher did not complete a run"
wait_folder_matches "$e2e_dir/site2" "$game" 60 || fail "the game folder differs from site2"
probe wait 20000 >/dev/null || fail "no window of the new launcher"
probe close 10000 >/dev/null || fail "the new launcher did not close"
echo "self-update: the signed launcher replaced itself and its successor verified version 2"

# 3. Tampered or replayed manifests through the proxy.
before=$(snapshot)
cache_before=$(md5sum <"$cache_file")
artifacts="$VELMORA_BUILD/artifacts"
mkdir -p "$artifacts"
refused() {  # what shot RULE...
  local what=$1 shot=$2
  shift 2
  start_proxy "$@"
  launch "$game/Velmora.exe"
  probe wait 20000 >/dev/null || fail "$what: no launcher window"
  probe wait-color 42 558 682 592 EB6E5A 30000 >/dev/null || fail "$what: the run did not fail"
  probe shot "$(winpath "$artifacts/$shot.bmp")" >/dev/null || fail "$what: no screenshot"
  python3 "$VELMORA_SOURCE/tools/bmp-to-png.py" "$artifacts/$shot.bmp" "$artifacts/$shot.png"
  probe close 10000 >/dev/null || fail "$what: the launcher did not close"
  grep -qx /manifest.txt.sig "$proxy_log" || fail "$what: no signature was asked for"
  ! grep -q '^/client/' "$proxy_log" || fail "$what: asked for $(grep '^/client/' "$proxy_log" | head -n1)"
  [ "$(snapshot)" = "$before" ] || fail "$what: the game folder changed"
  [ "$(md5sum <"$cache_file")" = "$cache_before" ] || fail "$what: the state cache changed"
  [ "$(cat "$floor_file")" = 2 ] || fail "$what: the floor moved"
  echo "$what: refused, nothing under client/ asked for, folder and Velmora.exe unchanged"
}
refused "one changed byte of manifest.txt" signed-tampered flip=/manifest.txt
refused "an older signed manifest" signed-older "file=/manifest.txt=$e2e_dir/site1/manifest.txt" \
  "file=/manifest.txt.sig=$e2e_dir/site1/manifest.txt.sig"

# 4. A configuration not signed as served: the defaults stay.
printf 'title=Hacked\nexe=evil.exe\nargs=--pwned\n' >"$e2e_dir/evil-config.txt"
cp "$VELMORA_BUILD/tests/LaunchRecorder.exe" "$game/evil.exe"
start_proxy "file=/launcher/config.txt=$e2e_dir/evil-config.txt"
launch "$game/Velmora.exe"
probe wait 20000 >/dev/null || fail "no launcher window"
probe wait-color 42 516 482 536 CEA85C 60000 >/dev/null || fail "the run did not end up to date"
rm -f "$game/launch-record.txt"
probe click 852 527 >/dev/null || fail "click on Start Game"
for _ in $(seq 100); do grep -q '^directory=' "$game/launch-record.txt" 2>/dev/null && break; sleep 0.1; done
record=$(tr -d '\r' <"$game/launch-record.txt" 2>/dev/null) || fail "nothing was started"
command=$(echo "$record" | field command)
[ "$command" = "\"$(winpath "$game")\\duskgame.exe\" " ] || fail "Start Game ran: $command"
probe gone 10000 || fail "the launcher did not close after starting the game"
echo "changed configuration: Start Game ran $command"
echo PASS
