# Sourced after e2e.sh by end-to-end scripts that run the console front-end.
console="$VELMORA_BUILD/velmora-update.exe"
# Runs the console; its output (both streams) goes to $e2e_dir/out, the
# exit code to $code.
run_console() {
  code=0
  "$VELMORA_WINE" "$console" "$@" >"$e2e_dir/out" 2>&1 || code=$?
  tr -d '\r' <"$e2e_dir/out" >"$e2e_dir/out.txt"
  mv "$e2e_dir/out.txt" "$e2e_dir/out"
}
expect_code() {  # CODE WHAT
  [ "$code" -eq "$1" ] || { cat "$e2e_dir/out" >&2; fail "$2: exit code $code, not $1"; }
}
make_game() {  # FOLDER URL
  mkdir -p "$1"
  printf '[Launcher]\r\nUrl=%s\r\n' "$2" >"$1/launcher.ini"
}
# The game folder holds the build and the published launcher (and, with
# keys, the launcher's version floor).
same_as_published() {  # BUILD LAUNCHER GAME
  diff -r -x launcher.ini -x Velmora.exe -x velmora.floor -x velmora.keys "$1" "$3" && cmp -s "$2" "$3/Velmora.exe"
}
# The demo game in $build and the build's launcher as $launcher, published
# as version 1 in $e2e_dir/www/site.
publish_demo_site() {
  build="$e2e_dir/build"
  python3 "$VELMORA_SOURCE/tools/demo/make-demo-game.py" "$build"
  launcher="$e2e_dir/Velmora-1.exe"
  cp "$VELMORA_BUILD/Velmora.exe" "$launcher"
  mkdir -p "$e2e_dir/www"
  publish_tree "$build" "$e2e_dir/www/site" --version 1 --launcher "$launcher"
}
