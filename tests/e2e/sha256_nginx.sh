#!/usr/bin/env bash
# The sha256 lines of a signed manifest under Wine against nginx, with the
# console front-end built with the test key (VelmoraUpdateSignedTest.exe)
# and the one built without:
#   1. a signed publish installs, every file checked by both digests;
#   2. release 2 changes a file, and its signed manifest gives the file's
#      MD5 and size as served but another SHA-256: the file is fetched,
#      refused like a damaged download (exit 5) and never moved into place,
#      with or without the key; the old content stays;
#   3. the same release signed without that file's sha256 line: the keyed
#      console refuses it as unverified (exit 4) before anything under
#      client/ is asked for; the console without a key still takes it.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/console.sh"
on_exit nginx_stop

key="$VELMORA_BUILD/test-signing-key.pem"
keyed="$VELMORA_BUILD/tests/VelmoraUpdateSignedTest.exe"
[ -f "$key" ] && [ -f "$keyed" ] || fail "no test key or VelmoraUpdateSignedTest.exe in $VELMORA_BUILD"
keyed_console() { console="$keyed" run_console "$@"; }
log_lines() { wc -l <"$NGINX_ACCESS_LOG"; }
requests_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \([^ ]*\) .*/\1/p'; }
sign() { python3 "$VELMORA_SOURCE/tests/support/sign_text.py" "$key" manifest.txt "$1"; }

# A small game; the unit tests take each way a file is written.
build="$e2e_dir/build"
mkdir -p "$build/data"
head -c 300000 /dev/urandom >"$build/data/world.pak"
printf 'notes of release 1\n' >"$build/data/notes.txt"
site="$e2e_dir/www/site"
publish_tree "$build" "$site" --version 1 --key "$key"
[ "$(grep -c '^sha256	' "$site/manifest.txt")" -eq 2 ] || fail "not a sha256 line for each file"
nginx_start "$e2e_dir/www" 280
game="$e2e_dir/game"
make_game "$game" "${NGINX_URL}site/"

# 1. A signed install.
keyed_console --folder "$(winpath "$game")"
expect_code 0 "a signed install"
diff -r -x launcher.ini -x velmora.floor "$build" "$game" >/dev/null || fail "the game folder differs from the build"
cp "$build/data/world.pak" "$e2e_dir/world-1.pak"
echo "signed install: exit 0"

# 2. Release 2 with world.pak's sha256 line faked: its MD5 line vouches for
# the served bytes, its sha256 line for other bytes.
head -c 300000 /dev/urandom >"$build/data/world.pak"
publish_tree "$build" "$site" --version 2 --key "$key"
md5=$(md5sum <"$site/client/data/world.pak" | cut -c1-32)
grep -q "^$md5	300000	data/world.pak\$" "$site/manifest.txt" || fail "no MD5 line of the served world.pak"
other=$(printf 'other bytes' | sha256sum | cut -c1-64)
sed -i "s|^sha256	[0-9a-f]*	data/world.pak\$|sha256	$other	data/world.pak|" "$site/manifest.txt"
grep -q "^sha256	$other	data/world.pak\$" "$site/manifest.txt" || fail "the sha256 line was not faked"
sign "$site/manifest.txt"
refused_as_damaged() {  # WHAT (after a run)
  expect_code 5 "$1"
  cmp -s "$e2e_dir/world-1.pak" "$game/data/world.pak" || fail "$1: world.pak was replaced"
  [ -z "$(find "$game" -name '*.tarndl')" ] || fail "$1: a partial file is left"
  local fetched
  fetched=$(requests_since "$from" | grep -c '^/site/client/data/world.pak$')
  [ "$fetched" -eq 3 ] || fail "$1: world.pak fetched $fetched times, not 3"
}
from=$(log_lines)
keyed_console --folder "$(winpath "$game")"
refused_as_damaged "a faked sha256 line, with the key"
from=$(log_lines)
run_console --folder "$(winpath "$game")"
refused_as_damaged "a faked sha256 line, without a key"
echo "faked sha256 line: fetched 3 times, refused with exit 5, the old world.pak kept"

# 3. The same release signed without world.pak's sha256 line.
publish_tree "$build" "$site" --version 3 --key "$key"
sed -i '/^sha256	[0-9a-f]*	data\/world.pak$/d' "$site/manifest.txt"
[ "$(grep -c '^sha256	' "$site/manifest.txt")" -eq 1 ] || fail "the sha256 line was not dropped"
sign "$site/manifest.txt"
from=$(log_lines)
keyed_console --folder "$(winpath "$game")"
expect_code 4 "a file line without its sha256 line, with the key"
grep -qx 'The update could not be verified. You can still start the game, or press Retry.' \
  "$e2e_dir/out" || fail "no unverified line"
[ -z "$(requests_since "$from" | grep '/client/')" ] || fail "an unverified manifest fetched a game file"
cmp -s "$e2e_dir/world-1.pak" "$game/data/world.pak" || fail "world.pak changed"
run_console --folder "$(winpath "$game")"
expect_code 0 "a file line without its sha256 line, without a key"
diff -r -x launcher.ini -x velmora.floor "$build" "$game" >/dev/null || fail "the keyless console did not update"
echo "no sha256 line: exit 4 with the key, nothing fetched; exit 0 without a key"
echo PASS
