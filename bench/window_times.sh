#!/bin/bash
# The window on the largest valid document: a CSV of 1,048,575 records (the
# made-up records of scripts/make_bench_workbooks.py), opened, generated
# and saved by build/bench/window_bench on the offscreen platform under
# /usr/bin/time -v: the times to open, to generate and to save, the longest
# the window went unpainted, and the peak memory. The goal: generating in
# under 1.5 s, at most 1.2 GB.
#
#   bash bench/window_times.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" "$work/records.csv" 1048575
"$build/bench/window_bench" --phases "$work/records.csv"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" /usr/bin/time -v \
  "$build/bench/window_bench" "$work/records.csv" 2>"$work/time"
grep -E "Maximum resident|Elapsed" "$work/time"
