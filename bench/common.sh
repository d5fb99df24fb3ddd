# Sourced by the benchmark scripts once root is set:
#   bench_begin NAME   builds bench_NAME.exe when missing, starts the Wine
#                      session and makes $work, a folder removed on exit
#                      (with nginx stopped, when the script started one)
# and small helpers for the programs' key=value lines.
build="${VELMORA_BUILD_DIR:-$root/build}"
source "$root/bench/results.sh"
source "$root/tests/support/nginx.sh"

bench_begin() {
  if [ ! -x "$build/bench/bench_$1.exe" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build "$build" --target "bench_$1" -j2 >/dev/null
  fi
  source "$root/tools/wine-session.sh"
  work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
  trap bench_end EXIT
}

bench_end() {
  nginx_stop
  rm -rf "$work"
  velmora_session_end
}

winpath() { local p=$1; echo "Z:${p//\//\\}"; }
field() { sed -n "s/^$1=//p" | tr -d '\r'; }
best() { printf '%s\n' "$@" | sort -g | tail -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
