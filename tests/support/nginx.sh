# A private nginx on 127.0.0.1 serving one folder, for end-to-end scripts and
# benchmarks. Source this file, then:
#
#   nginx_start ROOT_DIR [SECONDS]  serve ROOT_DIR on a free port; nginx stops
#                                   by itself after SECONDS (default
#                                   $NGINX_TIMEOUT or 600), even when the
#                                   calling script is killed
#   nginx_stop                      stop it and remove its private folder
#
# With NGINX_TLS_CERT and NGINX_TLS_KEY set it speaks https instead, and
# NGINX_URL names the host "localhost" (still 127.0.0.1): Wine's WinHTTP
# matches a certificate's DNS names but not its IP addresses. With
# NGINX_LIMIT_RATE set (nginx's limit_rate, e.g. "4m") each answer is sent
# no faster than that.
#
# nginx_start exports NGINX_URL ("http://127.0.0.1:PORT/"), NGINX_PORT,
# NGINX_ACCESS_LOG and NGINX_ERROR_LOG. Each access log line reads:
#   "GET /path HTTP/1.1" STATUS BODY_BYTES "RANGE" "USER_AGENT" "CACHE_CONTROL"
# Callers should `trap nginx_stop EXIT`.

NGINX_DIR=""
NGINX_PID=""

nginx_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

nginx_write_config() {
  local dir=$1 root=$2 port=$3 user_line="" listen_line tls_lines=""
  listen_line="listen 127.0.0.1:$port;"
  if [ -n "${NGINX_TLS_CERT:-}" ]; then
    listen_line="listen 127.0.0.1:$port ssl;"
    tls_lines="ssl_certificate $NGINX_TLS_CERT; ssl_certificate_key $NGINX_TLS_KEY;"
  fi
  # Workers of a root master run as nobody unless told otherwise, and could
  # not read a private temp folder.
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process on;
worker_processes 1;
$user_line
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 256; }
http {
  default_type application/octet-stream;
  log_format velmora '"\$request" \$status \$body_bytes_sent "\$http_range" "\$http_user_agent" "\$http_cache_control"';
  access_log $dir/access.log velmora;
  sendfile on;
  tcp_nopush on;
  limit_rate ${NGINX_LIMIT_RATE:-0};
  keepalive_timeout 5;
  client_body_temp_path $dir/client_body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    $listen_line
    $tls_lines
    server_name localhost;
    root $root;
    location / { }
    # Readiness probe, kept out of the access log.
    location = /.nginx-probe { access_log off; return 204; }
  }
}
CONF
}

# Starts a loopback server on a free port: `LAUNCH PORT` starts it in the
# background and sets LOOPBACK_PID, `READY PORT` is true once it answers. A
# start whose LOG says the port was taken between the probe and the bind is
# tried again on another. Sets LOOPBACK_PORT; false when it never answered.
loopback_start() {  # LAUNCH READY LOG
  local launch=$1 ready=$2 log=$3 attempt port i
  for attempt in 1 2 3 4 5; do
    port=$(nginx_free_port)
    : >"$log"
    "$launch" "$port"
    # Up to 10 s: varnishd compiles its VCL first.
    for i in $(seq 200); do
      if "$ready" "$port"; then
        LOOPBACK_PORT=$port
        return 0
      fi
      kill -0 "$LOOPBACK_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$LOOPBACK_PID" 2>/dev/null || true
    wait "$LOOPBACK_PID" 2>/dev/null || true
    LOOPBACK_PID=""
    grep -qi "address already in use" "$log" || break
  done
  return 1
}

nginx_launch() {  # PORT
  nginx_write_config "$NGINX_DIR" "$NGINX_ROOT" "$1"
  # In the foreground under timeout: the watchdog outlives this shell.
  timeout -k 5 "$NGINX_LIMIT" nginx -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" \
    -e "$NGINX_DIR/error.log" </dev/null >/dev/null 2>&1 &
  LOOPBACK_PID=$!
}

nginx_ready() {  # PORT
  local scheme=http
  [ -n "${NGINX_TLS_CERT:-}" ] && scheme=https
  curl -skf -o /dev/null --max-time 1 "$scheme://127.0.0.1:$1/.nginx-probe"
}

nginx_start() {
  NGINX_ROOT=$(cd "$1" && pwd) || return 1
  NGINX_LIMIT=${2:-${NGINX_TIMEOUT:-600}}
  NGINX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-nginx.XXXXXX")
  if loopback_start nginx_launch nginx_ready "$NGINX_DIR/error.log"; then
    NGINX_PID=$LOOPBACK_PID
    local scheme=http host=127.0.0.1
    [ -n "${NGINX_TLS_CERT:-}" ] && scheme=https host=localhost
    export NGINX_PORT=$LOOPBACK_PORT
    export NGINX_URL="$scheme://$host:$LOOPBACK_PORT/"
    export NGINX_ACCESS_LOG="$NGINX_DIR/access.log"
    export NGINX_ERROR_LOG="$NGINX_DIR/error.log"
    return 0
  fi
  echo "nginx did not start:" >&2
  cat "$NGINX_DIR/error.log" >&2
  rm -rf "$NGINX_DIR"
  NGINX_DIR=""
  return 1
}

# Stops a server started under timeout (which passes the signal on to it)
# and removes its private folder; either may be "".
watched_server_stop() {  # PID DIR
  if [ -n "$1" ]; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
  [ -z "$2" ] || rm -rf "$2"
}

nginx_stop() {
  watched_server_stop "$NGINX_PID" "$NGINX_DIR"
  NGINX_PID=""
  NGINX_DIR=""
}
