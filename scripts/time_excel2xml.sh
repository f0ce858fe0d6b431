#!/bin/bash
# Times whole runs of excel2xml on one workbook, each a fresh process as an
# operator's batch job is: prints the fastest, median and slowest wall time
# in milliseconds and the largest peak memory of RUNS runs (default 20).
# A run that does not convert (any exit code but 0) is no timing: the
# script names it with its exit code and first line of errors and fails.
#
#   bash scripts/time_excel2xml.sh WORKBOOK [RUNS] [EXCEL2XML]
set -euo pipefail
workbook=$1
runs=${2:-20}
tool=${3:-"$(dirname "$0")/../build/cli/excel2xml"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  code=0
  /usr/bin/time -f "%M" -o "$out/memory" "$tool" -o "$out/out.xml" "$workbook" \
    >/dev/null 2>"$out/err" || code=$?
  end=$(date +%s%N)
  if [ "$code" -ne 0 ]; then
    echo "run $run failed with exit $code: $(head -n 1 "$out/err")" >&2
    failed=$((failed + 1))
    continue
  fi
  echo "$(( (end - start) / 1000 )) $(tail -n 1 "$out/memory")" >>"$out/all"
done
if [ "$failed" -ne 0 ]; then
  echo "$failed of $runs runs failed; no timing" >&2
  exit 1
fi
sort -n "$out/all" | awk -v runs="$runs" '
  { t[NR] = $1 / 1000; if ($2 > m) m = $2 }
  END { printf "runs %d  fastest %.0f ms  median %.0f ms  slowest %.0f ms  peak %.0f MB\n",
        runs, t[1], t[int((NR + 1) / 2)], t[NR], m / 1024 }'
