#!/bin/bash
# Peak memory and time of excel2xml --marked on CSVs of 65,535 and
# 1,048,575 records, each with a problem in every record (a mobile number
# one digit short), on one processor. The goals: 65,535 records in under
# 1 s and 300 MB, 1,048,575 records within 700 MB.
#
#   bash bench/marked_memory.sh [EXCEL2XML]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool=${1:-"$root/build/cli/excel2xml"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for count in 65535 1048575; do
  /usr/bin/python3 - "$work/records_$count.csv" "$count" <<'PY'
import sys
heading = ("姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,"
           "毕业学校,户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件")
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write(heading + "\n")
    for i in range(int(sys.argv[2])):
        f.write(f"人{i},身份证,{110101199003070000 + i},男,1990-03-07,汉族,"
                f"群众,本科,某大学,北京,北京东城{i}号,,1380013800,100010,"
                f"u{i}@b.cn\n")
PY
  code=0
  /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0 "$tool" \
    --marked "$work/marked.xlsx" "$work/records_$count.csv" \
    >/dev/null 2>"$work/err" || code=$?
  read -r seconds kilobytes < <(tail -n 1 "$work/time")
  printf "%8d records  exit %d  %6.2f s  peak %5.0f MB  %s\n" "$count" \
    "$code" "$seconds" "$((kilobytes / 1024))" \
    "$(stat -c %s "$work/marked.xlsx" | numfmt --to=iec)"
done
