#!/usr/bin/env bash
# A console launcher built with a root key alone (VelmoraUpdateRootTest.exe,
# trusting the build folder's test-root-key.pem) under Wine against nginx:
#   1. it installs a publish signed by a release key that launcher/keys.txt
#      lists, asking for keys.txt and its .sig first;
#   2. a new keys.txt (version 2) lists a new release key and the publish is
#      signed with it: the same launcher updates;
#   3. a release signed by the key keys.txt dropped is refused (exit 4, the
#      unverified line), nothing under client/ asked for, nothing changed;
#   4. keys.txt version 1 (which still lists that key) replayed is refused
#      in the same way.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/console.sh"
on_exit nginx_stop

root="$VELMORA_BUILD/test-root-key.pem"
console="$VELMORA_BUILD/tests/VelmoraUpdateRootTest.exe"
[ -f "$root" ] && [ -f "$console" ] || fail "no test root key or VelmoraUpdateRootTest.exe"
tool="${VELMORA_HOST_BUILD_DIR:-$VELMORA_BUILD-host}/publisher/velmora-publish"
log_lines() { wc -l <"$NGINX_ACCESS_LOG"; }
requests_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \([^ ]*\) .*/\1/p'; }
snapshot() { (cd "$game" && find . -type f ! -name launcher.ini -print0 | sort -z | xargs -0 md5sum); }
keygen() { "$tool" keygen "$1" | head -n1; }
keys() { "$tool" keys "$site" --root "$root" --expires 30 "$@" >/dev/null || fail "keys refused: $*"; }

release1=$(keygen "$e2e_dir/release1.pem")
release2=$(keygen "$e2e_dir/release2.pem")
build="$e2e_dir/build"
python3 "$VELMORA_SOURCE/tools/demo/make-demo-game.py" "$build"
site="$e2e_dir/www/site"
mkdir -p "$e2e_dir/www"
nginx_start "$e2e_dir/www" 280
game="$e2e_dir/game"
make_game "$game" "${NGINX_URL}site/"
# The kept keys version lives beside the state cache, under LOCALAPPDATA.
local_app_data=$("$VELMORA_WINE" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
state=$("$VELMORA_WINE" winepath -u "$local_app_data" 2>/dev/null | tr -d '\r')
[ -d "$state" ] || fail "no local application-data folder ($local_app_data)"
keys_state=$(state_file "${state%/}/OrlenQuillon" "$game" keys)
rm -f "$keys_state"
on_exit "rm -f '$keys_state'"

# 1. Release key 1, certified by the root.
publish_tree "$build" "$site" --version 1 --key "$e2e_dir/release1.pem"
keys --release-key "$release1"
cp "$site/launcher/keys.txt" "$e2e_dir/keys-1.txt"
cp "$site/launcher/keys.txt.sig" "$e2e_dir/keys-1.txt.sig"
# The root's public key: the last 65 bytes of its SubjectPublicKeyInfo.
root_public=$(openssl pkey -in "$root" -pubout -outform DER | tail -c 65 | base64 -w0)
"$tool" --verify "$site" --root-key "$root_public" >"$e2e_dir/verify" ||
  { cat "$e2e_dir/verify"; fail "--verify --root-key refused the publish"; }
from=$(log_lines)
run_console --folder "$(winpath "$game")"
expect_code 0 "a publish signed by a listed release key"
diff -r -x launcher.ini -x velmora.floor -x velmora.keys "$build" "$game" >/dev/null || fail "the game folder differs from the build"
got=$(requests_since "$from" | head -n2 | tr '\n' ' ')
[ "$got" = "/site/launcher/keys.txt /site/launcher/keys.txt.sig " ] || fail "first asked for: $got"
grep -qx "$(printf 'version\t1')" "$keys_state" || fail "keys version 1 not kept: $(cat "$keys_state")"
echo "release key 1: installed, keys version 1 kept"

# 2. Rotation: key 2 listed, the publish signed with it.
printf 'a newer build' >>"$build/duskgame.exe"
keys --release-key "$release2"
publish_tree "$build" "$site" --version 2 --key "$e2e_dir/release2.pem"
run_console --folder "$(winpath "$game")"
expect_code 0 "a publish signed by the new release key"
diff -r -x launcher.ini -x velmora.floor -x velmora.keys "$build" "$game" >/dev/null || fail "version 2 was not installed"
grep -qx "$(printf 'version\t2')" "$keys_state" || fail "keys version 2 not kept"
echo "rotation: release key 2 took over without a new launcher"

# 3. Revocation: key 1 is no longer listed.
before=$(snapshot)
printf 'an attacker build' >>"$build/duskgame.exe"
publish_tree "$build" "$site" --version 3 --key "$e2e_dir/release1.pem"
refused() {  # WHAT
  local from
  from=$(log_lines)
  run_console --folder "$(winpath "$game")"
  expect_code 4 "$1"
  grep -qx 'The update could not be verified. You can still start the game, or press Retry.' \
    "$e2e_dir/out" || fail "$1: no unverified line"
  [ -z "$(requests_since "$from" | grep '/client/')" ] || fail "$1: a game file was asked for"
  [ "$(snapshot)" = "$before" ] || fail "$1: the game folder changed"
  grep -qx "$(printf 'version\t2')" "$keys_state" || fail "$1: the kept keys version moved"
  echo "$1: refused with exit 4, nothing fetched or changed"
}
refused "a release signed by a revoked key"

# 4. The older keys.txt that still lists key 1, replayed.
cp "$e2e_dir/keys-1.txt" "$site/launcher/keys.txt"
cp "$e2e_dir/keys-1.txt.sig" "$site/launcher/keys.txt.sig"
refused "keys.txt version 1 replayed"
echo PASS
