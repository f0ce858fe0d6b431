#!/bin/bash
# How a batch run gains from its lanes: the same batch, COUNT copies
# (default 200) of a workbook of RECORDS records (default 10000) written by
# scripts/make_bench_workbooks.py, converted with `-j N` on N processors
# (taskset) against `-j 1` on one processor, a single lane of one thread.
# Rounds are interleaved (every processor count once a round, REPEAT rounds,
# default 7); prints the median times, the ratio and the ratio per
# processor (the goal: at least 0.7), and the load average before and after.
# The processors are those the script may run on, first to last, so that
# `taskset -c 8-15 bash bench/batch_ratio.sh` measures on 8-15 alone;
# ORDER="14 13 12 ..." takes them in that order instead (away from
# processors other work is pinned to).
#
#   bash bench/batch_ratio.sh [COUNT] [RECORDS] [REPEAT] [EXCEL2XML]
#
# CPUS="2 8 15" measures on those numbers of processors (default 1, 2, 3, 4,
# 8 and all). The workbooks and outputs go to TMPDIR (default /tmp): on
# tmpfs (TMPDIR=/dev/shm) the processors are measured, on a disk the disk
# is too. AGAINST=single compares the batch with COUNT runs of excel2xml
# one after another on the same processors instead, each a process of its
# own free to use them all.
set -euo pipefail
count=${1:-200}
records=${2:-10000}
repeat=${3:-7}
root="$(cd "$(dirname "$0")/.." && pwd)"
tool=${4:-"$root/build/cli/excel2xml"}
against=${AGAINST:-lanes}
work=$(mktemp -d "${TMPDIR:-/tmp}/e2x-batch.XXXXXX")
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
if [ -n "${ORDER:-}" ]; then allowed=($ORDER); fi
cores=${#allowed[@]}
counts=()
for c in ${CPUS:-1 2 3 4 8 $cores}; do
  [ "$c" -le "$cores" ] && [[ " ${counts[*]} " != *" $c "* ]] && counts+=("$c")
done
mask_of() { (IFS=,; echo "${allowed[*]:0:$1}"); }

# The reference: -j 1 on the first processor, or single runs on `cpus`.
# Each empties its output folder first, before the timing (see `timed`).
reference() {
  local cpus=$1 out=$2
  if [ "$against" = single ]; then
    for f in "$work"/in/*.xls; do
      taskset -c "$(mask_of "$cpus")" "$tool" -o "$out/$(basename "$f" .xls).xml" "$f" \
        >/dev/null 2>&1
    done
  else
    taskset -c "$(mask_of 1)" "$tool" -j 1 -d "$out" "$work/in" >/dev/null 2>&1 || true
  fi
}
batch() {
  local cpus=$1 out=$2
  taskset -c "$(mask_of "$cpus")" "$tool" -j "$cpus" -d "$out" "$work/in" >/dev/null 2>&1 || true
}

# Runs "$@" (reference or batch, CPUS, OUT) after emptying OUT, which for a
# batch of 940 MB takes a tenth of a second itself; prints nanoseconds.
timed() {
  rm -rf "$3"; mkdir -p "$3"
  local start; start=$(now)
  "$@"
  echo $(( $(now) - start ))
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A ref_times batch_times
for _ in $(seq "$repeat"); do
  if [ "$against" != single ]; then
    ref_times[1]+="$(timed reference 1 "$work/ref") "
  fi
  for cpus in "${counts[@]}"; do
    if [ "$against" = single ]; then
      ref_times[$cpus]+="$(timed reference "$cpus" "$work/ref") "
    fi
    batch_times[$cpus]+="$(timed batch "$cpus" "$work/batch") "
    for f in "$work"/ref/*.xml; do
      cmp -s "$f" "$work/batch/$(basename "$f")" || { echo "outputs differ: $f" >&2; exit 1; }
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-5s %12s %12s %8s %10s\n" cpus reference_s batch_s ratio per_cpu
for cpus in "${counts[@]}"; do
  key=$cpus; [ "$against" = single ] || key=1
  s=$(printf "%s\n" ${ref_times[$key]} | median)
  b=$(printf "%s\n" ${batch_times[$cpus]} | median)
  awk -v s="$s" -v b="$b" -v c="$cpus" 'BEGIN {
    printf "%-5d %12.2f %12.2f %8.2f %10.2f\n", c, s / 1e9, b / 1e9, s / b, s / b / c }'
done
