#!/usr/bin/env bash
# The build setting VELMORA_PUBLIC_KEYS: keys in keygen's form pass, anything
# else stops the configure with a message naming the key; a root threshold
# from 1 to the number of roots passes, any other stops it; the base64 that
# the build writes for the tests' own key matches the standard encoding.
set -euo pipefail
script="$(dirname "${BASH_SOURCE[0]}")/check_keys.cmake"
fail() { echo "FAIL: $*" >&2; exit 1; }
good="BJ+lnxd9HoS5HJsa7VMqrOiP1b2P3CqxeohELl+RFZSVUmRr8lLW5wsvHRMLE16VofUQesiYJLttY1APPnHU+9M="
other="BNZU4VWbYkJgj1X6Ic8q1PcHwHB8qITQT7u6WVD+eC0O64JS4UWP95ygh3o9bkLOMqmOA1IZZ4KTcE5vzL7vk9M="
for keys in "" "$good" "$good;$other"; do
  cmake -DKEYS="$keys" -P "$script" >/dev/null 2>&1 || fail "refused: $keys"
done
# Another first byte than 04, one character short or long, the URL
# alphabet, bits left over in the last character, a space, a second line.
for key in "AJ+${good:2}" "${good:1}" "${good}A" "${good//+/-}" "${good:0:86}N=" \
           " $good" "$good;x" "$good"$'\n'"$other"; do
  if out=$(cmake -DKEYS="$key" -P "$script" 2>&1); then
    fail "accepted: $key"
  fi
  echo "$out" | grep -q "is not a public key" || fail "no clear message for $key: $out"
done
# VELMORA_ROOT_THRESHOLD: 1 up to the number of root keys.
for case in "1:" "1:$good" "2:$good;$other" "7:"; do
  cmake -DKEYS="${case#*:}" -DTHRESHOLD="${case%%:*}" -P "$script" >/dev/null 2>&1 ||
    fail "threshold refused: $case"
done
for case in "0:$good" "3:$good;$other" "x:$good" ":$good" "-1:$good" "01:$good"; do
  if out=$(cmake -DKEYS="${case#*:}" -DTHRESHOLD="${case%%:*}" -P "$script" 2>&1); then
    fail "threshold accepted: $case"
  fi
  echo "$out" | grep -q "VELMORA_ROOT_THRESHOLD" || fail "no clear message for threshold $case: $out"
done
for bytes in "" "66" "666f" "666f6f" "04$(printf 'ab%.0s' $(seq 64))"; do
  want=$(python3 -c 'import base64, sys; print(base64.b64encode(bytes.fromhex(sys.argv[1])).decode())' "$bytes")
  got=$(cmake -DKEYS= -DHEX="$bytes" -P "$script" | sed -n 's/^-- base64=//p')
  [ "$got" = "$want" ] || fail "base64 of $bytes: $got, expected $want"
done
echo PASS
