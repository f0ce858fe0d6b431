#!/bin/bash
# Times whole runs of excel2xml on one workbook, each a fresh process as an
# operator's batch job is: prints the fastest, median and slowest wall time
# in milliseconds and the largest peak memory of RUNS runs (default 20).
#
#   bash scripts/time_excel2xml.sh WORKBOOK [RUNS] [EXCEL2XML]
set -euo pipefail
workbook=$1
runs=${2:-20}
tool=${3:-"$(dirname "$0")/../build/cli/excel2xml"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$out/memory" "$tool" -o "$out/out.xml" "$workbook" \
    >/dev/null 2>"$out/err" || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$out/memory")" >>"$out/all"
done
sort -n "$out/all" | awk -v runs="$runs" '
  { t[NR] = $1 / 1000; if ($2 > m) m = $2 }
  END { printf "runs %d  fastest %.0f ms  median %.0f ms  slowest %.0f ms  peak %.0f MB\n",
        runs, t[1], t[int((NR + 1) / 2)], t[NR], m / 1024 }'
