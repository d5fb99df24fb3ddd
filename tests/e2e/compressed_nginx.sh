#!/usr/bin/env bash
# Compressed objects through the console front-end under Wine against nginx,
# published by velmora-publish (which compresses by default):
#   1. a fresh install is identical to the build: the compressible files
#      come as .zst objects, the incompressible one as its raw object,
#      nothing from client/;
#   2. a partial file left by an earlier run goes on from the start of the
#      frame that holds its end: the seek table by its range, then the
#      object from that frame (206), never from zero;
#   3. a compressed body damaged on the way (a proxy flips a byte of every
#      answer) fails its check, is fetched three times and the run ends as
#      damaged (exit 5), the old file kept.
source "$VELMORA_SOURCE/tests/support/e2e.sh"
source "$VELMORA_SOURCE/tests/support/nginx.sh"
source "$VELMORA_SOURCE/tests/support/console.sh"
on_exit nginx_stop

log_lines() { wc -l <"$NGINX_ACCESS_LOG"; }
log_since() { tail -n +"$(($1 + 1))" "$NGINX_ACCESS_LOG"; }

# Text, a table of numbers, a sparse binary and random bytes.
build="$e2e_dir/build"
mkdir -p "$build/data" "$build/text"
python3 - "$build" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(25)
words = ["dusk", "lantern", "harbour", "mesh", "shader", "quest", "ember", "vale"]
with open(os.path.join(root, "text/dialogue.txt"), "w") as f:
    while f.tell() < 3 * 1048576 + 4321:
        f.write(" ".join(rng.choice(words) for _ in range(12)) + "\n")
with open(os.path.join(root, "data/heights.csv"), "w") as f:
    for y in range(600):
        f.write(",".join(str(rng.randint(0, 99)) for _ in range(400)) + "\n")
with open(os.path.join(root, "data/level.bin"), "wb") as f:
    for i in range(2 * 1048576 // 64):
        f.write(bytes(60) + rng.getrandbits(32).to_bytes(4, "little"))
PY
head -c 700000 /dev/urandom >"$build/data/music.ogg"
printf 'small\n' >"$build/readme.txt"
: >"$build/empty.cfg"
site="$e2e_dir/www/site"
mkdir -p "$e2e_dir/www"
publish_with_objects "$build" "$site" --version 1
manifest="$site/manifest.txt"
zstd_size() { sed -n "s|^zstd	\([0-9]*\)	$1\$|\1|p" "$manifest"; }
object() {  # PATH: the object name of a file of the build
  echo "objects/$(md5sum <"$build/$1" | cut -c1-2)/$(md5sum <"$build/$1" | cut -c1-32)-$(stat -c %s "$build/$1")"
}
for path in text/dialogue.txt data/heights.csv data/level.bin; do
  [ -n "$(zstd_size "$path")" ] || fail "no zstd line for $path"
  [ "$(stat -c %s "$site/$(object "$path").zst")" = "$(zstd_size "$path")" ] ||
    fail "the .zst of $path is not as long as its line says"
done
[ -z "$(zstd_size data/music.ogg)" ] || fail "the incompressible file has a zstd line"
nginx_start "$e2e_dir/www" 280
url="${NGINX_URL}site/"

# 1. A fresh install.
game="$e2e_dir/game"
make_game "$game" "$url"
run_console --folder "$(winpath "$game")"
expect_code 0 "a fresh install"
diff -r -x launcher.ini "$build" "$game" >/dev/null || fail "the game folder differs from the build"
[ -z "$(find "$game" -name '*.tarndl')" ] || fail "a partial file is left"
got=$(sed -n 's/^"GET \/site\/\(objects\/[^ ]*\|client\/[^ ]*\) HTTP[^"]*" \([0-9]*\) .*/\1 \2/p' \
  "$NGINX_ACCESS_LOG" | sort | tr '\n' ' ')
want=$(cd "$build" && find . -type f -size +0 | sed 's|^\./||' | while read -r path; do
         if [ -n "$(zstd_size "$path")" ]; then echo "$(object "$path").zst 200"; else echo "$(object "$path") 200"; fi
       done | sort | tr '\n' ' ')
[ "$got" = "$want" ] || fail "the install asked for: $got (not $want)"
echo "fresh install: identical; asked for $got"

# 2. A partial file of an earlier run: 2.5 MiB of the dialogue, its last
# bytes wrong (beyond the frame start they are dropped).
head -c $((5 * 524288 + 100)) "$build/text/dialogue.txt" >"$game/text/dialogue.txt.tarndl"
printf 'XXXX' | dd of="$game/text/dialogue.txt.tarndl" bs=1 seek=$((5 * 524288 + 50)) conv=notrunc status=none
printf 'old\n' >"$game/text/dialogue.txt"
from=$(log_lines)
run_console --folder "$(winpath "$game")"
expect_code 0 "a resumed partial file"
cmp -s "$build/text/dialogue.txt" "$game/text/dialogue.txt" || fail "the resumed file differs"
zst="$(object text/dialogue.txt).zst"
size=$(zstd_size text/dialogue.txt)
# The object's frames from its seek table: where the third one begins.
third=$(python3 - "$site/$zst" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
count = struct.unpack("<I", data[-9:-5])[0]
entries = data[-9 - 8 * count:-9]
print(sum(struct.unpack("<I", entries[8 * i:8 * i + 4])[0] for i in range(2)))
PY
)
frames=$(( ($(stat -c %s "$build/text/dialogue.txt") + 1048575) / 1048576 ))
table=$((8 * frames + 17))
asked=$(log_since "$from" | grep "^\"GET /site/$zst ")
want_asked="\"GET /site/$zst HTTP/1.1\" 206 $table \"bytes=$((size - table))-$((size - 1))\"
\"GET /site/$zst HTTP/1.1\" 206 $((size - third)) \"bytes=$third-\""
[ "$(echo "$asked" | cut -d' ' -f1-6)" = "$want_asked" ] ||
  fail "the resume asked for: $asked"
echo "resumed from the third frame: $((size - third)) of $size bytes fetched"

# 3. Every answer for the dialogue's object damaged by a proxy.
printf 'old\n' >"$game/text/dialogue.txt"
proxy_log="$e2e_dir/proxy.log"
: >"$proxy_log"
exec 3< <(python3 "$VELMORA_SOURCE/tests/support/tamper_proxy.py" "$NGINX_URL" "$proxy_log" 120 \
  "flip=/site/$zst")
on_exit "kill $!"
read -r proxy_port <&3
make_game "$game" "http://127.0.0.1:$proxy_port/site/"
run_console --folder "$(winpath "$game")"
expect_code 5 "a damaged compressed body"
[ "$(grep -cx "/site/$zst" "$proxy_log")" -eq 3 ] || fail "the object was not fetched 3 times"
[ "$(cat "$game/text/dialogue.txt")" = old ] || fail "the old file was replaced"
[ -z "$(find "$game" -name '*.tarndl')" ] || fail "a damaged partial file is left"
echo "damaged on the way: fetched 3 times, exit 5, the old file kept"
echo PASS
