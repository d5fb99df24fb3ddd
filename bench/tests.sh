#!/usr/bin/env bash
# How long the tests take: the formats' own tests run natively (they need
# neither Wine nor a server, so a change to a format is checked in seconds),
# beside the publisher's native tests, and the last whole test run
# (tools/run-tests.sh, what CI runs) on this machine when there was one.
#   bash bench/tests.sh   (BENCH_ROUNDS=5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
host_build="${VELMORA_HOST_BUILD_DIR:-$build-host}"
rounds=${BENCH_ROUNDS:-5}
cmake -S "$root" -B "$host_build" >/dev/null
cmake --build "$host_build" --target protocol_tests publish_tests -j2 >/dev/null
source "$root/bench/results.sh"

# The median wall time of a command over the rounds, in seconds.
median_seconds() {
  python3 - "$rounds" "$@" <<'PY'
import statistics, subprocess, sys, time
rounds, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(rounds):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append(time.perf_counter() - start)
print("%.3f" % statistics.median(times))
PY
}

protocol=$(median_seconds "$host_build/tests/protocol/protocol_tests")
publisher=$(median_seconds "$host_build/publisher/tests/publish_tests")
ratio=$(python3 -c "print('%.2f' % ($protocol / $publisher))")
echo "formats' tests, native: $protocol s (the publisher's tests: $publisher s), median of $rounds"
bench_result "tests" "the formats' tests, native (median of $rounds)" "$protocol" "s" \
  "the publisher's native tests" "$publisher" "$ratio" "print it"

last="$build/run-tests-seconds"
if [ -s "$last" ]; then
  seconds=$(cat "$last")
  echo "last whole test run (tools/run-tests.sh) on this machine: $seconds s"
  bench_result "tests" "last whole test run (tools/run-tests.sh)" "$seconds" "s" "" "" "" "print it"
else
  echo "no whole test run recorded in $build yet (tools/run-tests.sh writes it)"
fi
