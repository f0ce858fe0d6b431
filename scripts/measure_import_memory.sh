#!/usr/bin/env bash
# Peak memory of excel2xml on workbooks made to take memory, and on the
# largest real ones (1,048,575 records), on every path the document takes:
# standard output, a file (-o) and a batch of two at once (-d, -j 2). Each
# line gives the file, its size, the path, the exit status, the peak
# resident set and the time.
#
#   scripts/measure_import_memory.sh [BUILD_DIR] [KIND...]
#
# KIND: gap strings rows counter numbers ods-gap (the crafted workbooks of
# scripts/make_crafted_workbooks.py), valid-xlsx (a million records that
# convert), report-xlsx (a million records with problems), csv (the
# million valid records as delimited text), gbk-csv (the same in GBK) and
# long-csv (912 MB of text: a heading and rows of 15 long texts, refused at
# the cell-text budget), and of scripts/make_markup_bench_data.py: html,
# gbk-html, xml2003 and fods (the million records as a web page, in UTF-8
# and GBK, as XML Spreadsheet 2003 and flat OpenDocument), long-html (912
# MB of long texts in a web page's table) and bare-html (a page of 1 GB
# without a table); all by default.
#
# Every input, refused or not, must stay within 700 MB on every path; in a
# batch of two, each input within it (the pair within 1,400 MB).
set -euo pipefail
cd "$(dirname "$0")/.."
tool="$(realpath "${1:-build}")/cli/excel2xml"
shift || true
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] &&
  kinds=(gap strings rows counter numbers ods-gap valid-xlsx report-xlsx csv
    gbk-csv long-csv html gbk-html xml2003 fods long-html bare-html)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
records=1048575
for kind in "${kinds[@]}"; do
  case $kind in
    ods-gap) python3 scripts/make_crafted_workbooks.py ods-gap "$work/$kind.ods" ;;
    valid-xlsx)
      python3 scripts/make_xlsx_bench_data.py --rows $records --writer direct \
        --valid "$work/$kind.xlsx" ;;
    report-xlsx)
      python3 scripts/make_xlsx_bench_data.py --rows $records --writer direct \
        "$work/$kind.xlsx" ;;
    csv | gbk-csv)
      /usr/bin/python3 scripts/make_bench_workbooks.py "$work/$kind.csv" $records
      if [ "$kind" = gbk-csv ]; then
        iconv -f utf-8 -t gbk "$work/$kind.csv" >"$work/$kind.gbk"
        mv "$work/$kind.gbk" "$work/$kind.csv"
      fi
      ;;
    long-csv)
      /usr/bin/python3 - "$PWD/scripts" "$work/$kind.csv" <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[1])
import make_bench_workbooks as m
with open(sys.argv[2], "w", newline="", encoding="utf-8") as f:
    out = csv.writer(f)
    out.writerow(m.HEADING)
    row = 0
    while f.tell() < 912 << 20:
        row += 1
        out.writerow([("%07d文本" % row) * 20 for _ in range(15)])
PY
      ;;
    html | gbk-html | long-html | bare-html)
      /usr/bin/python3 scripts/make_markup_bench_data.py "$kind" "$work/$kind.html" ;;
    xml2003)
      /usr/bin/python3 scripts/make_markup_bench_data.py "$kind" "$work/$kind.xml" ;;
    fods)
      /usr/bin/python3 scripts/make_markup_bench_data.py "$kind" "$work/$kind.fods" ;;
    *) python3 scripts/make_crafted_workbooks.py "$kind" "$work/$kind.xlsx" ;;
  esac
done
# Runs excel2xml with the arguments given and prints one line for it.
measure() {
  local name=$1 size=$2 path=$3
  shift 3
  local status=0
  /usr/bin/time -f "%M %e" -o "$work/time" "$tool" "$@" \
    >/dev/null 2>"$work/err" || status=$?
  read -r kb seconds < <(tail -n 1 "$work/time")
  printf '%-18s %7d KB  %-7s exit %d  peak %5d MB  %6.2f s\n' "$name" \
    "$size" "$path" "$status" $((kb / 1024)) "$seconds"
}
for file in "$work"/*.*; do
  name=$(basename "$file")
  size=$(($(stat -c %s "$file") / 1024))
  measure "$name" "$size" stdout "$file"
  measure "$name" "$size" -o -o "$work/out.xml" "$file"
  mkdir -p "$work/pair" "$work/batch"
  cp "$file" "$work/pair/a.${name##*.}"
  cp "$file" "$work/pair/b.${name##*.}"
  measure "$name" "$size" batch-2 -d "$work/batch" -j 2 "$work/pair"
  rm -rf "$work/pair" "$work/batch" "$work/out.xml"
done
