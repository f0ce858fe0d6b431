#!/bin/bash
# Peak memory and time of excel2xml -o on the largest valid document: a
# CSV of 1,048,575 records (the made-up records of
# scripts/make_bench_workbooks.py, written with Python's csv module), and,
# when given, any further workbooks. The goal: at most 700 MB each.
#
#   bash bench/document_memory.sh [EXCEL2XML] [WORKBOOK...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool=${1:-"$root/build/cli/excel2xml"}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" "$work/records.csv" 1048575
for workbook in "$work/records.csv" "$@"; do
  code=0
  /usr/bin/time -f "%e %M" -o "$work/time" "$tool" -o "$work/out.xml" \
    "$workbook" >/dev/null 2>"$work/err" || code=$?
  read -r seconds kilobytes < <(tail -n 1 "$work/time")
  printf "%-40s exit %d  %6.2f s  peak %5.0f MB\n" "$(basename "$workbook")" \
    "$code" "$seconds" "$((kilobytes / 1024))"
done
