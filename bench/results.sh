# Sourced by the benchmark scripts. With BENCH_RESULTS naming a file, each
# figure is appended to it as one tab-separated row:
#   group, figure, value, unit, baseline, baseline value, ratio, target
# bench/run-all.sh turns the rows into a Markdown table.
bench_result() {
  [ -n "${BENCH_RESULTS:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$BENCH_RESULTS"
}
