# Sourced by the test and demo scripts: a display (Xvfb when there is none)
# and a persistent wineserver for the build's Wine prefix, both stopped on
# exit. Expects $build (the build folder).
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
velmora_xvfb_pid=""
if [ -z "${DISPLAY:-}" ] || [ "${VELMORA_FORCE_XVFB:-0}" = 1 ]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  velmora_xvfb_pid=$!
  # A loaded machine can take a while to bring the server up.
  for _ in $(seq 600); do [ -s "$displayfile" ] && break; sleep 0.05; done
  [ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
fi
# First use creates the prefix; then keep one server alive while we work.
"$build/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 || true
velmora_session_end() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$velmora_xvfb_pid" ] && kill "$velmora_xvfb_pid" >/dev/null 2>&1 || true
}
trap velmora_session_end EXIT
