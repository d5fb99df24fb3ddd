#!/usr/bin/env bash
# The HTTP transfer against a real nginx on loopback, where ranges really
# yield 206: runs the NginxTransfer gtest case with the server's URL.
set -euo pipefail
source "$VELMORA_SOURCE/tests/support/nginx.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
trap 'nginx_stop; rm -rf "$work"' EXIT

mkdir -p "$work/www/client"
head -c 3145739 /dev/urandom >"$work/www/client/data.pak"
nginx_start "$work/www" 240

export VELMORA_NGINX_URL="${NGINX_URL}client/data.pak"
export VELMORA_NGINX_FILE="Z:${work//\//\\}\\www\\client\\data.pak"
out="$work/gtest.txt"
status=0
"$VELMORA_WINE" "$VELMORA_BUILD/tests/velmora_tests.exe" --gtest_filter='NginxTransfer.*' \
  >"$out" 2>&1 || status=$?
cat "$out"
[ "$status" -eq 0 ] || exit "$status"
grep -q '^\[       OK \] NginxTransfer\.' "$out" || { echo "the case did not run" >&2; exit 1; }

# What nginx saw: ranged requests from the launcher's user agent, answered 206.
cat "$NGINX_ACCESS_LOG"
grep -q '"GET /client/data.pak HTTP/1.1" 206 2097163 "bytes=1048576-" "OrlenQuillon-Velmora/1.0" "no-cache"' \
  "$NGINX_ACCESS_LOG" || { echo "no 206 for the resumed range" >&2; exit 1; }
grep -q '"GET /client/data.pak HTTP/1.1" 200 3145739 "-" "OrlenQuillon-Velmora/1.0" "no-cache"' \
  "$NGINX_ACCESS_LOG" || { echo "no whole 200 transfer" >&2; exit 1; }
echo "nginx transfer: ok"
