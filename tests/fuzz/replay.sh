#!/usr/bin/env bash
# Runs a fuzz target once on every file of the given folders (a folder that
# does not exist yet is skipped). Fails when any input fails.
set -euo pipefail
target=$1
shift
inputs=()
for folder in "$@"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    inputs+=("$file")
  done < <(find "$folder" -type f -print0 | sort -z)
done
if [ ${#inputs[@]} -eq 0 ]; then
  echo "no inputs in: $*" >&2
  exit 1
fi
status=0
output=$("$target" "${inputs[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  echo "$output" | grep -v '^Executed '
  echo "$(basename "$target"): failed on one of ${#inputs[@]} inputs (the last \"Running:\" above)"
  exit "$status"
fi
echo "$(basename "$target"): ${#inputs[@]} inputs, none failed"
