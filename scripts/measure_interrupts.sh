#!/bin/bash
# Interrupts excel2xml at moments spread over its run and counts what it
# leaves behind: the runs that left a temporary file (*.tmp) and the
# outputs that are neither absent, as they were, nor whole.
#   scripts/measure_interrupts.sh EXCEL2XML WORKBOOK [RUNS]
# Single runs (-o) get one SIGINT; batches (-d, six copies of WORKBOOK on
# two lanes) get one, then a second a moment later.
set -u
bin=$(realpath "$1")
workbook=$(realpath "$2")
runs=${3:-22}
work=$(mktemp -d /tmp/e2x_interrupts_XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bin" --current-year=2026 -o "$work/whole.xml" "$workbook" >/dev/null 2>&1 ||
  { echo "excel2xml does not convert $workbook" >&2; exit 2; }
start=$(date +%s%N)
"$bin" --current-year=2026 -o "$work/timed.xml" "$workbook" >/dev/null 2>&1
took=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds

# check DIR: 1 when DIR holds a temporary file, 2 when an .xml in it is
# not whole, else 0.
check() {
  if compgen -G "$1/*.tmp*" >/dev/null; then return 1; fi
  for xml in "$1"/*.xml; do
    [ -e "$xml" ] || continue
    cmp -s "$xml" "$work/whole.xml" || return 2
  done
  return 0
}

# interrupt KIND: prints "LEFT BROKEN" over the runs.
interrupt() {
  local left=0 broken=0 k delay pid
  for ((k = 0; k < runs; k++)); do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    if [ "$1" = single ]; then
      delay=$(( took * (k + 1) / runs ))
      "$bin" --current-year=2026 -o "$work/out/records.xml" "$workbook" \
        >/dev/null 2>&1 &
    else
      delay=$(( 3 * took * (k + 1) / runs ))
      for i in 1 2 3 4 5 6; do ln -sf "$workbook" "$work/records$i.xls"; done
      "$bin" --current-year=2026 -d "$work/out" -j 2 "$work"/records?.xls \
        >/dev/null 2>&1 &
    fi
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -INT "$pid" 2>/dev/null
    if [ "$1" = batch ]; then
      sleep "$(printf '0.%06d' $(( took / 4 % 1000000 )))"
      kill -INT "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    check "$work/out"
    case $? in
      1) left=$((left + 1)) ;;
      2) broken=$((broken + 1)) ;;
    esac
  done
  echo "$left $broken"
}

read -r left broken < <(interrupt single)
echo "-o, one Ctrl+C: $left of $runs runs left a temporary file, $broken an output not whole (a run takes $((took / 1000)) ms)"
read -r left broken < <(interrupt batch)
echo "-d, two Ctrl+C: $left of $runs runs left a temporary file, $broken an output not whole"
