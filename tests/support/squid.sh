# A private Squid on 127.0.0.1 that caches nothing, for end-to-end scripts
# and benchmarks. Source this file (after nginx.sh, whose free-port helper
# it uses), then:
#
#   squid_start [SECONDS]  start it on a free port; it stops by itself after
#                          SECONDS (default 600), even when the calling
#                          script is killed
#   squid_stop             stop it and remove its private folder
#
# With SQUID_SIGN_IN=1 every request must carry a proxy sign-in (Basic,
# against an empty password file), so each one is answered 407.
#
# squid_start exports SQUID_PORT, SQUID_PROXY ("127.0.0.1:PORT") and
# SQUID_ACCESS_LOG, whose lines read: STATUS METHOD URL. The system's own
# squid service is never touched.

SQUID_DIR=""
SQUID_PID=""

squid_write_config() {
  local dir=$1 port=$2 access_lines
  access_lines="http_access allow all"
  if [ "${SQUID_SIGN_IN:-0}" = 1 ]; then
    : >"$dir/passwords"
    access_lines="auth_param basic program /usr/lib/squid/basic_ncsa_auth $dir/passwords
auth_param basic realm velmora-test
acl signed_in proxy_auth REQUIRED
http_access deny !signed_in
http_access allow all"
  fi
  cat >"$dir/squid.conf" <<CONF
http_port 127.0.0.1:$port
visible_hostname velmora-test
pid_filename $dir/squid.pid
cache_log $dir/cache.log
logformat velmora %>Hs %rm %ru
access_log stdio:$dir/access.log velmora
cache_store_log none
cache deny all
cache_mem 0 MB
coredump_dir $dir
netdb_filename none
pinger_enable off
shutdown_lifetime 0 seconds
client_persistent_connections on
server_persistent_connections on
# Reads from the server run this far ahead of the client (16 KB by
# default): on loopback a larger gap gives about 40 % more throughput.
read_ahead_gap 1 MB
$access_lines
CONF
}

squid_launch() {  # PORT
  squid_write_config "$SQUID_DIR" "$1"
  # Its own messages join cache.log, where a taken port shows.
  timeout -k 5 "$SQUID_LIMIT" squid -N -f "$SQUID_DIR/squid.conf" </dev/null \
    >>"$SQUID_DIR/cache.log" 2>&1 &
  LOOPBACK_PID=$!
}
squid_ready() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

squid_start() {
  SQUID_LIMIT=${1:-600}
  command -v squid >/dev/null || { echo "squid is not installed (tools/install-deps.sh)" >&2; return 1; }
  SQUID_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-squid.XXXXXX")
  # Squid started as root works as its own user, which must write here.
  chmod 777 "$SQUID_DIR"
  if loopback_start squid_launch squid_ready "$SQUID_DIR/cache.log"; then
    SQUID_PID=$LOOPBACK_PID
    export SQUID_PORT=$LOOPBACK_PORT
    export SQUID_PROXY="127.0.0.1:$LOOPBACK_PORT"
    export SQUID_ACCESS_LOG="$SQUID_DIR/access.log"
    return 0
  fi
  echo "squid did not start:" >&2
  cat "$SQUID_DIR/cache.log" >&2
  rm -rf "$SQUID_DIR"
  SQUID_DIR=""
  return 1
}

squid_stop() {
  watched_server_stop "$SQUID_PID" "$SQUID_DIR"
  SQUID_PID=""
  SQUID_DIR=""
}
