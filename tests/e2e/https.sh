#!/usr/bin/env bash
# Updates over https from nginx on 127.0.0.1 with a throwaway certificate
# authority trusted by this Wine prefix only; a certificate for another host
# name fails the run with the server text and downloads nothing.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/tls.sh"
on_exit nginx_stop

tls="$e2e_dir/tls"
make_test_certificates "$tls" localhost other.example || fail "could not make the test certificates"

"$VELMORA_WINE" "$VELMORA_BUILD/tests/TrustRoot.exe" add "$(winpath "$tls/ca.pem")" \
  || fail "could not trust the test authority"
on_exit "\"$VELMORA_WINE\" \"$VELMORA_BUILD/tests/TrustRoot.exe\" remove \"$(winpath "$tls/ca.pem")\""

site="$e2e_dir/site"
python3 "$VELMORA_SOURCE/tools/demo/make-demo-game.py" "$e2e_dir/build"
publish_tree "$e2e_dir/build" "$site" --version 7

# A certificate that names this host: the update goes through.
NGINX_TLS_CERT="$tls/localhost.pem" NGINX_TLS_KEY="$tls/localhost.key" nginx_start "$site" 300
case "$NGINX_URL" in https://localhost:*) ;; *) fail "nginx is not on https: $NGINX_URL" ;; esac
start_launcher "$e2e_dir/good" "$NGINX_URL"
wait_folder_matches "$site" "$e2e_dir/good" 60 || fail "the update over https did not complete"
grep -q '"GET /manifest.txt HTTP/1.1" 200' "$NGINX_ACCESS_LOG" || fail "manifest not served over https"
probe close 10000 >/dev/null || fail "launcher did not close"
nginx_stop

# A certificate for another name: refused before any request is made.
NGINX_TLS_CERT="$tls/other.example.pem" NGINX_TLS_KEY="$tls/other.example.key" nginx_start "$site" 300
start_launcher "$e2e_dir/bad" "$NGINX_URL"
probe wait-color 42 558 682 592 EB6E5A 30000 >/dev/null || fail "no error status for the wrong certificate"
[ "$(ls -A "$e2e_dir/bad" | sort | tr '\n' ' ')" = "Velmora.exe launcher.ini " ] \
  || fail "files appeared in the game folder: $(ls -A "$e2e_dir/bad")"
[ ! -s "$NGINX_ACCESS_LOG" ] || fail "requests reached the server: $(cat "$NGINX_ACCESS_LOG")"
probe close 10000 >/dev/null || true
echo PASS
