# The player's own proxy settings in a Wine prefix, written as Internet
# Options writes them (HKCU ...\Internet Settings: ProxyEnable, ProxyServer,
# ProxyOverride, AutoConfigURL, and the Connections key's
# DefaultConnectionSettings, the only one Wine's WinHTTP reads). Source this
# file, then:
#
#   player_proxy_set PROXY [BYPASS]  a fixed proxy ("host:port") and the
#                                    hosts reached directly ("" for none)
#   player_proxy_script URL          an auto-config script, nothing else
#   player_proxy_clear               no per-user settings at all
#
# Each runs "$VELMORA_WINE reg" in the prefix wine-run.sh uses
# (VELMORA_WINEPREFIX when set).

player_proxy_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'

player_proxy_reg() { "$VELMORA_WINE" reg "$@" >/dev/null 2>&1; }

# DefaultConnectionSettings: size 0x46, a change counter, the flags (1
# direct, 2 fixed proxy, 4 script, 8 auto-detect), then the proxy, the
# bypass list and the script's URL, each as a length and its bytes.
player_proxy_blob() {  # FLAGS PROXY BYPASS SCRIPT
  python3 - "$@" <<'PY'
import struct, sys
flags, texts = int(sys.argv[1]), [t.encode() for t in sys.argv[2:5]]
blob = struct.pack("<III", 0x46, 1, flags)
for text in texts:
    blob += struct.pack("<I", len(text)) + text
print((blob + bytes(32)).hex())
PY
}

player_proxy_write() {  # FLAGS PROXY BYPASS SCRIPT
  local enable=0
  [ $(($1 & 2)) -ne 0 ] && enable=1
  player_proxy_reg add "$player_proxy_key" /v ProxyEnable /t REG_DWORD /d "$enable" /f
  player_proxy_reg add "$player_proxy_key" /v ProxyServer /d "$2" /f
  player_proxy_reg add "$player_proxy_key" /v ProxyOverride /d "$3" /f
  player_proxy_reg add "$player_proxy_key" /v AutoConfigURL /d "$4" /f
  player_proxy_reg add "$player_proxy_key\\Connections" /v DefaultConnectionSettings \
    /t REG_BINARY /d "$(player_proxy_blob "$@")" /f
}

player_proxy_set() { player_proxy_write 3 "$1" "${2:-}" ""; }
player_proxy_script() { player_proxy_write 5 "" "" "$1"; }

player_proxy_clear() {
  local value
  for value in ProxyEnable ProxyServer ProxyOverride AutoConfigURL; do
    player_proxy_reg delete "$player_proxy_key" /v "$value" /f || true
  done
  player_proxy_reg delete "$player_proxy_key\\Connections" /v DefaultConnectionSettings /f || true
}
