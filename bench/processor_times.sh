#!/bin/bash
# Whole excel2xml runs on 1, 2, 3 ... processors (taskset), interleaved: each
# round runs every workbook once on every processor set, so that a passing
# load falls on all of them alike. Prints, per workbook and processor set,
# the median wall time and the median peak memory (/usr/bin/time) of ROUNDS
# rounds (default 7), with the load average before and after.
#
#   bash bench/processor_times.sh [-n ROUNDS] [-c "0 0,1 0-2 0-14"] [-x EXCEL2XML] WORKBOOK...
#
# The output goes to a file on the disk (-o), as an operator saves it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=7
tool="$root/build/cli/excel2xml"
sets="0 0,1 0-2 0-$(($(nproc) - 1))"
while getopts "n:c:x:" option; do
  case $option in
    n) rounds=$OPTARG ;;
    c) sets=$OPTARG ;;
    x) tool=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n ROUNDS] [-c SETS] [-x EXCEL2XML] WORKBOOK..." >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/var/tmp}/e2x-times.XXXXXX")
trap 'rm -rf "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$rounds"); do
  for workbook in "$@"; do
    for set in $sets; do
      key="$(basename "$workbook")@$set"
      start=$(date +%s%N)
      /usr/bin/time -f "%M" -o "$out/memory" taskset -c "$set" "$tool" \
        -o "$out/out.xml" "$workbook" >/dev/null 2>&1 || {
        echo "$key: excel2xml failed" >&2
        exit 1
      }
      end=$(date +%s%N)
      echo "$(( (end - start) / 1000 )) $(tail -n 1 "$out/memory")" >>"$out/$key"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf "%-24s %-8s %10s %10s\n" workbook cpus median_s peak_MB
for workbook in "$@"; do
  for set in $sets; do
    key="$(basename "$workbook")@$set"
    t=$(cut -d' ' -f1 "$out/$key" | median)
    m=$(cut -d' ' -f2 "$out/$key" | median)
    count=$(taskset -c "$set" nproc)
    awk -v w="$(basename "$workbook")" -v c="$count" -v t="$t" -v m="$m" 'BEGIN {
      printf "%-24s %-8d %10.3f %10.0f\n", w, c, t / 1e6, m / 1024 }'
  done
done
