#!/usr/bin/env bash
# A real small drive: a 1 MiB tmpfs holds the game folder while the
# in-process disk-space runs (DiskSpaceRun.SmallDrive*) fetch a 4 MiB file
# onto it, once refused up front by the real free-space query and once
# failing on the writes themselves. Skipped with a message where this
# machine does not let the test mount a tmpfs.
source "$VELMORA_SOURCE/tests/support/e2e.sh"

drive="$e2e_dir/drive"
mkdir -p "$drive"
if ! mount -t tmpfs -o size=1m velmora-small-drive "$drive" 2>/dev/null; then
  echo "SKIPPED: mounting a tmpfs is not allowed here (it needs root and mount rights)"
  exit 0
fi
on_exit "umount '$drive'"

out=$(VELMORA_SMALL_DRIVE=$(winpath "$drive") "$VELMORA_WINE" "$VELMORA_BUILD/tests/velmora_tests.exe" \
  --gtest_filter='DiskSpaceRun.SmallDrive*' 2>&1 | tr -d '\r') || { echo "$out"; fail "the runs on the small drive failed"; }
echo "$out"
echo "$out" | grep -q '^\[  PASSED  \] 2 tests' || fail "both runs on the small drive must run and pass"
echo "$out" | grep -q 'SKIPPED' && fail "a run on the small drive was skipped"
echo "PASS"
