#!/usr/bin/env bash
# Mirrors named in launcher.ini, through the console front-end under Wine
# against nginx: Url= a closed port, Mirror1= a copy of the release whose
# every game file is damaged (its texts and manifest intact), Mirror2= the
# release. The first run makes the folder identical to the build (exit 0,
# no Retry); the damaging mirror is left after two failed files, and every
# file comes from the good one. With every base dead the run exits 3, the
# "Cannot reach" code.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
on_exit nginx_stop

source "$VELMORA_SOURCE/tests/support/console.sh"
closed_port_url() { echo "http://127.0.0.1:$(nginx_free_port)/"; }
# A game folder whose launcher.ini names Url= and Mirror1= to Mirror4= (an
# empty value: none), updated by the console.
update_with_mirrors() {  # FOLDER URL MIRROR1 MIRROR2 MIRROR3 MIRROR4
  mkdir -p "$1"
  printf '[Launcher]\r\nUrl=%s\r\nMirror1=%s\r\nMirror2=%s\r\nMirror3=%s\r\nMirror4=%s\r\n' \
    "$2" "$3" "$4" "$5" "$6" >"$1/launcher.ini"
  run_console --folder "$(winpath "$1")"
}

publish_demo_site
cp -r "$e2e_dir/www/site" "$e2e_dir/www/bad"
# One byte of every game file changed, sizes kept.
find "$e2e_dir/www/bad/client" -type f -size +0 -print0 |
  while IFS= read -r -d '' file; do
    printf '\x5a' | dd of="$file" bs=1 seek=0 conv=notrunc status=none
  done
nginx_start "$e2e_dir/www" 280
files=$(($(find "$build" -type f | wc -l) + 1))
# An empty file is made without a request.
fetched=$(($(find "$build" -type f -size +0 | wc -l) + 1))

game="$e2e_dir/game"
update_with_mirrors "$game" "$(closed_port_url)" "${NGINX_URL}bad" "${NGINX_URL}site/" "" ""
expect_code 0 "the run through the mirrors"
diff -r -x launcher.ini -x Velmora.exe "$build" "$game" || fail "the game folder differs"
cmp -s "$launcher" "$game/Velmora.exe" || fail "Velmora.exe differs"
grep -qx 'Update finished (version 1). Have fun!' "$e2e_dir/out" || fail "no closing line"
grep -q '127\.0\.0\.1' "$e2e_dir/out" && fail "the output names a server"
bad=$(grep -c '^"GET /bad/client/' "$NGINX_ACCESS_LOG" || true)
good=$(grep -c '^"GET /site/client/' "$NGINX_ACCESS_LOG" || true)
# Two failures leave the mirror; transfers already on their way finish.
[ "$bad" -ge 1 ] && [ "$bad" -le 6 ] || fail "$bad requests for damaged files"
[ "$good" -eq "$fetched" ] || fail "$good files from the good mirror, not $fetched"
echo "through the mirrors: $files files, $bad damaged answers, exit 0"

update_with_mirrors "$e2e_dir/dead" "$(closed_port_url)" "$(closed_port_url)" "" \
  "$(closed_port_url)" ""
expect_code 3 "every base dead"
grep -q 'Cannot reach the update server' "$e2e_dir/out" || fail "no Cannot reach line"
echo "every base dead: exit 3"
