# Sourced by end-to-end scripts after e2e.sh: the console front-end.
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
