#!/bin/bash
# How much faster one batch run converts many workbooks than as many runs
# of excel2xml one after another, on 1, 2, 4, ... processors up to those of
# the machine (taskset). Makes COUNT copies (default 200) of a workbook of
# RECORDS records (default 10000) written by scripts/make_bench_workbooks.py,
# times both ways REPEAT times (default 3) and prints the median times, the
# ratio and the ratio per processor (the goal: at least 0.7). The
# processors are those the script may run on, first to last, so that
# `taskset -c 8-15 bash bench/batch_ratio.sh` measures on 8-15 alone.
#
#   bash bench/batch_ratio.sh [COUNT] [RECORDS] [REPEAT] [EXCEL2XML]
#
# CPUS="8 16" measures on those numbers of processors alone.
set -euo pipefail
count=${1:-200}
records=${2:-10000}
repeat=${3:-3}
root="$(cd "$(dirname "$0")/.." && pwd)"
tool=${4:-"$root/build/cli/excel2xml"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" "$work/base.xls" "$records"
mkdir -p "$work/in"
for i in $(seq -w 1 "$count"); do cp "$work/base.xls" "$work/in/w$i.xls"; done

now() { date +%s%N; }
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# The processors this script may use, one number a line.
allowed=($(awk '/^Cpus_allowed_list/ { n = split($2, r, ","); for (i = 1; i <= n; i++) {
  if (split(r[i], b, "-") == 2) { for (c = b[1]; c <= b[2]; c++) print c } else print r[i] } }' \
  /proc/self/status))
cores=${#allowed[@]}
cpus=1
printf "%-5s %12s %12s %8s %10s\n" cpus sequential_s batch_s ratio per_cpu
while :; do
  if [ -n "${CPUS:-}" ] && [[ " $CPUS " != *" $cpus "* ]]; then
    [ "$cpus" -ge "$cores" ] && break
    cpus=$((cpus * 2)); [ "$cpus" -gt "$cores" ] && cpus=$cores
    continue
  fi
  mask=$(IFS=,; echo "${allowed[*]:0:cpus}")
  seq_times=() batch_times=()
  for _ in $(seq "$repeat"); do
    rm -rf "$work/seq" "$work/batch"; mkdir -p "$work/seq"
    start=$(now)
    for f in "$work"/in/*.xls; do
      taskset -c "$mask" "$tool" -o "$work/seq/$(basename "$f" .xls).xml" "$f" \
        >/dev/null 2>&1
    done
    seq_times+=($(( $(now) - start )))
    start=$(now)
    taskset -c "$mask" "$tool" -d "$work/batch" "$work/in" >/dev/null 2>&1 || true
    batch_times+=($(( $(now) - start )))
  done
  s=$(printf "%s\n" "${seq_times[@]}" | median)
  b=$(printf "%s\n" "${batch_times[@]}" | median)
  for f in "$work"/seq/*.xml; do
    cmp -s "$f" "$work/batch/$(basename "$f")" || { echo "outputs differ: $f" >&2; exit 1; }
  done
  awk -v s="$s" -v b="$b" -v c="$cpus" 'BEGIN {
    printf "%-5d %12.2f %12.2f %8.2f %10.2f\n", c, s / 1e9, b / 1e9, s / b, s / b / c }'
  [ "$cpus" -ge "$cores" ] && break
  cpus=$((cpus * 2)); [ "$cpus" -gt "$cores" ] && cpus=$cores
done
