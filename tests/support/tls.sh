# A throwaway certificate authority and server certificates that it signed,
# for https on 127.0.0.1 in tests and benchmarks. Source this file, then:
#
#   make_test_certificates DIR HOST...
#
# writes DIR/ca.pem (to be trusted by the Wine prefix with TrustRoot.exe)
# and, for each HOST, DIR/HOST.pem and DIR/HOST.key naming that host.

make_test_certificates() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
      -subj "/CN=Velmora Test Authority" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    for host in "$@"; do
      openssl req -newkey rsa:2048 -nodes -keyout "$host.key" -out "$host.csr" -subj "/CN=$host"
      printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$host" >"$host.ext"
      openssl x509 -req -in "$host.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
        -out "$host.pem" -days 2 -extfile "$host.ext"
    done
  ) >/dev/null 2>&1
}
