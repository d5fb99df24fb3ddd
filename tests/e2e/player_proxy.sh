#!/usr/bin/env bash
# velmora-update.exe under Wine behind Squid, set as the player's proxy the
# way Internet Options sets it (the per-user settings of the prefix):
#   1. a fixed proxy: a fresh install is identical to the build and every
#      request of the run went through Squid;
#   2. an auto-config script naming the same proxy: the same, and the
#      script was fetched;
#   3. a proxy that asks for a sign-in (407): exit 13 with its text, and
#      nothing reached the server.
# The prefix is the script's own, so no other test is sent through Squid.
# The server is addressed as "localhost" and Squid as 127.0.0.1: Wine's
# WinHTTP sends a proxy the bare path, not the whole URL, when both carry
# the same host name, and Squid refuses that.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/console.sh"
source "$VELMORA_SOURCE/tests/support/squid.sh"
source "$VELMORA_SOURCE/tests/support/player_proxy.sh"
export VELMORA_WINEPREFIX="$e2e_dir/wineprefix"
on_exit "WINEPREFIX='$VELMORA_WINEPREFIX' wineserver -k"
on_exit squid_stop
on_exit nginx_stop

# What reached nginx, and what Squid passed on, after line FROM of each log:
# "STATUS PATH" lines, sorted.
origin_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \([^ ]*\) [^"]*" \([0-9]*\) .*/\2 \1/p' | sort; }
# Squid's readiness probe leaves a line without a request.
proxied_since() {
  tail -n +"$(($1 + 1))" "$SQUID_ACCESS_LOG" | grep -v ' error:' |
    sed -n "s|^\([0-9]*\) GET http://localhost:$NGINX_PORT\(/.*\)|\1 \2|p" | sort
}
lines() { wc -l <"$1"; }
# The auto-config script comes straight from its server.
expect_all_proxied() {  # NGINX_FROM SQUID_FROM WHAT
  local origin proxied
  origin=$(origin_since "$1" | grep -v ' /proxy.pac$')
  proxied=$(proxied_since "$2")
  [ -n "$origin" ] || fail "$3: nothing reached the server"
  [ "$origin" = "$proxied" ] || {
    diff <(echo "$origin") <(echo "$proxied") >&2 || true
    fail "$3: the server's and the proxy's requests differ (< server, > proxy)"
  }
  [ "$(tail -n +"$(($2 + 1))" "$SQUID_ACCESS_LOG" | grep -v ' error:' | wc -l)" -eq "$(echo "$proxied" | wc -l)" ] ||
    fail "$3: the proxy saw requests for another server"
}

publish_demo_site
nginx_start "$e2e_dir/www" 280
squid_start 280
url="http://localhost:$NGINX_PORT/site/"

# A fresh install in GAME through the proxy the settings give, every
# request of it through Squid; the lines from where the run began are left
# in $from_origin.
install_through_proxy() {  # GAME WHAT
  local from_proxy
  make_game "$1" "$url"
  from_origin=$(lines "$NGINX_ACCESS_LOG")
  from_proxy=$(lines "$SQUID_ACCESS_LOG")
  run_console --folder "$(winpath "$1")"
  expect_code 0 "$2"
  same_as_published "$build" "$launcher" "$1" || fail "$2: the game folder differs from the build"
  expect_all_proxied "$from_origin" "$from_proxy" "$2"
  echo "$2: $(origin_since "$from_origin" | grep -vc ' /proxy.pac$') requests, every one through Squid"
}

# 1. A fixed proxy, with no host around it.
player_proxy_set "$SQUID_PROXY" ""
install_through_proxy "$e2e_dir/game" "a fixed proxy"

# 2. An auto-config script, served beside the game, that names the proxy.
printf 'function FindProxyForURL(url, host) { return "PROXY %s"; }\n' "$SQUID_PROXY" \
  >"$e2e_dir/www/proxy.pac"
player_proxy_script "http://127.0.0.1:$NGINX_PORT/proxy.pac"
install_through_proxy "$e2e_dir/game2" "an auto-config script"
origin_since "$from_origin" | grep -qx '200 /proxy.pac' || fail "the script was not fetched"

# 3. A proxy that asks for a sign-in.
squid_stop
SQUID_SIGN_IN=1 squid_start 280
player_proxy_set "$SQUID_PROXY" ""
game3="$e2e_dir/game3"
make_game "$game3" "$url"
from_origin=$(lines "$NGINX_ACCESS_LOG")
run_console --folder "$(winpath "$game3")"
expect_code 13 "a proxy asking for a sign-in"
grep -qx "The proxy server of your network asks for a sign-in the launcher cannot give. Ask your network's admin to let the update server through, then press Retry." \
  "$e2e_dir/out" || { cat "$e2e_dir/out" >&2; fail "no sign-in line"; }
grep -qx 'velmora-update: the proxy server asks for a sign-in (exit 13)' "$e2e_dir/out" ||
  fail "no exit line"
[ "$(lines "$NGINX_ACCESS_LOG")" -eq "$from_origin" ] || fail "a request passed the proxy without a sign-in"
grep -q "^407 GET http://localhost:$NGINX_PORT/site/manifest.txt" "$SQUID_ACCESS_LOG" ||
  fail "the proxy did not answer the manifest with 407"
[ -z "$(find "$game3" -type f ! -name launcher.ini)" ] || fail "a file was written without the proxy"
echo "sign-in asked (407): exit 13 with its text, nothing reached the server"
echo "PASS"
