#!/bin/bash
# Whole excel2xml runs on 1, 2, 3 ... processors (taskset), interleaved: each
# round runs every workbook once on every processor set, so that a passing
# load falls on all of them alike. Prints, per workbook and processor set,
# the median wall time and the median peak memory (/usr/bin/time) of ROUNDS
# rounds (default 7), with the load average before and after. Several -x
# compare builds (the one before a change and after it) in the same rounds.
#
#   bash bench/processor_times.sh [-n ROUNDS] [-c "0 0,1 0-2 0-14"] [-x EXCEL2XML]... WORKBOOK...
#
# The output goes to a file on the disk (-o), as an operator saves it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=7
tools=()
sets="0 0,1 0-2 0-$(($(nproc) - 1))"
while getopts "n:c:x:" option; do
  case $option in
    n) rounds=$OPTARG ;;
    c) sets=$OPTARG ;;
    x) tools+=("$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ ${#tools[@]} -gt 0 ] || tools=("$root/build/cli/excel2xml")
[ $# -gt 0 ] || { echo "usage: $0 [-n ROUNDS] [-c SETS] [-x EXCEL2XML] WORKBOOK..." >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/var/tmp}/e2x-times.XXXXXX")
trap 'rm -rf "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$rounds"); do
  for workbook in "$@"; do
    for set in $sets; do
     for t in "${!tools[@]}"; do
      tool=${tools[$t]}
      key="$(basename "$workbook")@$set@$t"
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
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for t in "${!tools[@]}"; do echo "build $t: ${tools[$t]}"; done
printf "%-24s %-6s %-6s %10s %10s\n" workbook cpus build median_s peak_MB
for workbook in "$@"; do
  for set in $sets; do
    for t in "${!tools[@]}"; do
      key="$(basename "$workbook")@$set@$t"
      s=$(cut -d' ' -f1 "$out/$key" | median)
      m=$(cut -d' ' -f2 "$out/$key" | median)
      count=$(taskset -c "$set" nproc)
      awk -v w="$(basename "$workbook")" -v c="$count" -v b="$t" -v s="$s" -v m="$m" 'BEGIN {
        printf "%-24s %-6d %-6d %10.3f %10.0f\n", w, c, b, s / 1e6, m / 1024 }'
    done
  done
done
