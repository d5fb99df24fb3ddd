#!/usr/bin/env bash
# Console updaters built with a key (VelmoraUpdateSignedTest.exe, and
# VelmoraUpdateProductTest.exe built for the product "Dusk") under Wine
# against nginx serving velmora-publish's signed publishes:
#   1. a run that fails after moving a file has already raised the floor, in
#      the profile and in the game folder: a replay of the previous signed
#      manifest is refused (exit 4) and changes nothing, and so it is once
#      the profile's floor is gone;
#   2. another product's signed release is refused, its own is taken;
#   3. a signed release past its expiry (and the day of grace) is refused
#      with its text (exit 14), nothing under client/ asked for and nothing
#      in the game folder touched; velmora-publish refresh makes the same
#      release taken again.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/console.sh"
on_exit nginx_stop

key="$VELMORA_BUILD/test-signing-key.pem"
tool="${VELMORA_HOST_BUILD_DIR:-$VELMORA_BUILD-host}/publisher/velmora-publish"
signed_console="$VELMORA_BUILD/tests/VelmoraUpdateSignedTest.exe"
product_console="$VELMORA_BUILD/tests/VelmoraUpdateProductTest.exe"
for needed in "$key" "$tool" "$signed_console" "$product_console"; do
  [ -e "$needed" ] || fail "missing $needed"
done
log_lines() { wc -l <"$NGINX_ACCESS_LOG"; }
requests_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG" | sed -n 's/^"GET \([^ ]*\) .*/\1/p'; }
snapshot() { (cd "$game" && find . -type f ! -name launcher.ini -print0 | sort -z | xargs -0 md5sum); }

# Release N of a small game: two files whose bytes change with N.
make_build() {  # DIR N
  mkdir -p "$1/data"
  printf 'dusk %s\n' "$2" >"$1/dusk.txt"
  head -c 300000 /dev/urandom >"$1/data/b.pak"
}
site() {  # N [velmora-publish options]
  local n=$1
  shift
  make_build "$e2e_dir/build$n" "$n"
  publish_tree "$e2e_dir/build$n" "$e2e_dir/site$n" --version "$n" --key "$key" \
    --config "$e2e_dir/config.txt" "$@"
}
serve() { ln -sfn "$e2e_dir/site$1" "$e2e_dir/www"; }
run_with() {  # CONSOLE
  console="$1" run_console --folder "$(winpath "$game")"
}

local_app_data=$("$VELMORA_WINE" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
state=$("$VELMORA_WINE" winepath -u "$local_app_data" 2>/dev/null | tr -d '\r')
state="${state%/}/OrlenQuillon"
game="$e2e_dir/game"
floor_file=$(state_file "$state" "$game" ver)
on_exit "rm -f '$floor_file' '$(state_file "$state" "$game" dat)'"

# One file at a time, the larger first: a config the manifest binds.
printf 'title=Dusk\nconnections=1\n' >"$e2e_dir/config.txt"
site 1
site 2
# The larger file comes first; the smaller one is missing.
rm "$e2e_dir/site2/client/dusk.txt"
serve 1
nginx_start "$e2e_dir/www" 280
make_game "$game" "$NGINX_URL"

# 1. Version 1, then a version 2 run that fails once data/b.pak is in place.
run_with "$signed_console"
expect_code 0 "the first signed release"
[ "$(cat "$game/velmora.floor")" = 1 ] || fail "no floor in the game folder after version 1"
serve 2
run_with "$signed_console"
expect_code 9 "a release that lacks a file"
cmp -s "$e2e_dir/build2/data/b.pak" "$game/data/b.pak" || fail "b.pak of version 2 was not moved in"
[ "$(cat "$floor_file")" = 2 ] || fail "the profile's floor did not rise before the failure"
[ "$(cat "$game/velmora.floor")" = 2 ] || fail "the game folder's floor did not rise"
before=$(snapshot)
serve 1
for profile in kept gone; do
  [ "$profile" = gone ] && rm -f "$floor_file"
  from=$(log_lines)
  run_with "$signed_console"
  expect_code 4 "the previous signed manifest, profile floor $profile"
  grep -qx 'This update is older than the game you have (version 1, you have 2). You can still start the game, or press Retry.' \
    "$e2e_dir/out" || fail "no older-update line (profile floor $profile)"
  [ -z "$(requests_since "$from" | grep '/client/')" ] || fail "a replay fetched a game file"
  [ "$(snapshot)" = "$before" ] || fail "a replay changed the game folder (profile floor $profile)"
done
echo "replays after a failed run: refused with and without the profile's floor"

# 2. The product.
site 3 --product Other
serve 3
run_with "$product_console"
expect_code 4 "another product's release"
grep -qx 'The update could not be verified. You can still start the game, or press Retry.' \
  "$e2e_dir/out" || fail "no unverified line for another product"
[ "$(snapshot)" = "$before" ] || fail "another product's release changed the game folder"
site 4 --product Dusk
serve 4
run_with "$product_console"
expect_code 0 "its own product's release"
cmp -s "$e2e_dir/build4/data/b.pak" "$game/data/b.pak" || fail "version 4 was not installed"
echo "product: another game's signed release refused, its own taken"

# 3. An expired release, then refreshed.
site 5 --product Dusk --expires 1
sed -i "s/^expires\t.*/expires\t$(date -u -d '-2 days' +%Y-%m-%dT%H:%M:%SZ)/" "$e2e_dir/site5/manifest.txt"
python3 "$VELMORA_SOURCE/tests/support/sign_text.py" "$key" manifest.txt "$e2e_dir/site5/manifest.txt"
serve 5
before=$(snapshot)
floor_before=$(cat "$game/velmora.floor")
from=$(log_lines)
run_with "$product_console"
expect_code 14 "an expired release"
grep -qx "The update server's release has expired. You can still start the game, or press Retry." \
  "$e2e_dir/out" || fail "no expired line"
[ -z "$(requests_since "$from" | grep '/client/')" ] || fail "an expired release fetched a game file"
[ "$(snapshot)" = "$before" ] || fail "an expired release changed the game folder"
[ "$(cat "$game/velmora.floor")" = "$floor_before" ] || fail "an expired release moved the floor"
"$tool" --verify "$e2e_dir/site5" >"$e2e_dir/verify.txt" && fail "--verify passed an expired release"
grep -q 'manifest.txt expired at' "$e2e_dir/verify.txt" || fail "--verify did not name the expiry"
"$tool" refresh "$e2e_dir/site5" --key "$key" --expires 3 >/dev/null || fail "refresh failed"
run_with "$product_console"
expect_code 0 "the refreshed release"
cmp -s "$e2e_dir/build5/data/b.pak" "$game/data/b.pak" || fail "the refreshed release was not installed"
echo "expiry: refused with exit 14 and its text, taken again after refresh"
echo PASS
