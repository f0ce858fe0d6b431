#!/usr/bin/env bash
# Peak memory of excel2xml on workbooks made to take memory, and on the
# largest real one (1,048,575 records): each line gives the file, its size,
# the exit status, the peak resident set and the time.
#
#   scripts/measure_import_memory.sh [BUILD_DIR]    (default: build)
#
# A crafted file of few records must stay within 700 MB; the real one
# within 1.05 GB.
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build}/cli/excel2xml"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kind in gap strings rows ods-gap; do
  ext=xlsx
  [ "$kind" = ods-gap ] && ext=ods
  python3 scripts/make_crafted_workbooks.py "$kind" "$work/$kind.$ext"
done
python3 scripts/make_xlsx_bench_data.py --rows 1048575 --writer direct \
  "$work/records-1048575.xlsx"
for file in "$work"/*; do
  size=$(stat -c %s "$file")
  status=0
  /usr/bin/time -f "%M %e" -o "$work/time" "$tool" -o /dev/null "$file" \
    >/dev/null 2>&1 || status=$?
  read -r kb seconds < <(tail -n 1 "$work/time")
  printf '%-28s %6d KB  exit %d  peak %5d MB  %6.2f s\n' "$(basename "$file")" \
    $((size / 1024)) "$status" $((kb / 1024)) "$seconds"
done
