# Chunked patches with the real launcher under Wine against nginx: the first
# release installed once and kept, then updated to the second again and
# again, from nginx or through a tampering proxy. Sourced after e2e.sh and
# nginx.sh.

# Publishes BUILD (with the options given) into $site, serves it and
# installs it into $game; the folder and the state cache ($cache) are kept
# as the start of every update.
install_first_release() {  # build publish-option...
  local build=$1 local_app_data state
  shift
  local_app_data=$("$VELMORA_WINE" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
  state=$("$VELMORA_WINE" winepath -u "$local_app_data" 2>/dev/null | tr -d '\r')
  [ -d "$state" ] || fail "no local application-data folder ($local_app_data)"
  site="$e2e_dir/site"
  game="$e2e_dir/game"
  cache=$(state_file "${state%/}/OrlenQuillon" "$game" dat)
  rm -f "$cache"
  publish_tree "$build" "$site" --version 1 "$@"
  nginx_start "$site" 280
  start_launcher "$game" "$NGINX_URL"
  wait_folder_matches "$site" "$game" 120 || fail "the first release was not installed"
  probe close 10000 >/dev/null || fail "the launcher did not close"
  cp -a "$game" "$e2e_dir/game-1"
  cp -a "$cache" "$e2e_dir/cache-1"
}

# One update of the first release's folder from URL, to the end.
update_from() {  # url label
  rm -rf "$game"
  cp -a "$e2e_dir/game-1" "$game"
  cp -a "$e2e_dir/cache-1" "$cache"
  printf '[Launcher]\r\nUrl=%s\r\n' "$1" >"$game/launcher.ini"
  log_from=$(wc -l <"$NGINX_ACCESS_LOG")
  launch "$game/Velmora.exe"
  probe wait 20000 >/dev/null || fail "$2: no launcher window"
  wait_folder_matches "$site" "$game" 120 || fail "$2: the folder is not the second release"
  probe close 10000 >/dev/null || fail "$2: the launcher did not close"
  [ ! -e "$game/data/world.pak.tarndl" ] || fail "$2: a partial file is left"
}

# nginx's lines of the last update: "GET PATH HTTP/1.1" STATUS BYTES "RANGE" ...
logged() { tail -n +"$((log_from + 1))" "$NGINX_ACCESS_LOG"; }

# update_from through tamper_proxy.py with the rules; proxy_log names the
# file that lists the paths it was asked for.
tampered_update() {  # label rule...
  local label=$1 port
  proxy_log="$e2e_dir/proxy-$RANDOM.log"
  shift
  exec 3< <(python3 "$VELMORA_SOURCE/tests/support/tamper_proxy.py" "$NGINX_URL" "$proxy_log" 120 "$@")
  on_exit "kill $!"
  read -r port <&3
  update_from "http://127.0.0.1:$port/" "$label"
}
