#!/bin/bash
# Runs two builds of excel2xml on the same workbooks and compares what each
# writes: the XML on standard output, the record table (--table), standard
# error and the exit code, byte for byte. For a change that must keep the
# output as it was: build the tree before it, keep that excel2xml, and
# compare it with the new one.
#
#   bash scripts/compare_excel2xml.sh OLD_EXCEL2XML NEW_EXCEL2XML [FILE...]
#
# Without FILEs it reads examples/, every reader's testdata/ and, when
# E2X_CORPUS_DIR names it (default ../shared/corpus), the corpus' files.
# Prints each difference and a total; exits 1 when there is one.
set -uo pipefail
old=$1 new=$2
shift 2
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -eq 0 ]; then
  corpus="${E2X_CORPUS_DIR:-$repo/../shared/corpus}"
  mapfile -t testdata < <(find "$repo"/import/*/testdata -type f | sort)
  set -- "$repo"/examples/* "${testdata[@]}"
  if [ -d "$corpus/files" ]; then set -- "$@" "$corpus"/files/*; fi
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
differences=0 compared=0
for input in "$@"; do
  [ -f "$input" ] || continue
  for mode in xml table; do
    args=("$input")
    [ "$mode" = table ] && args=(--table "$input")
    for which in old new; do
      tool=$old
      [ "$which" = new ] && tool=$new
      timeout 120 "$tool" "${args[@]}" >"$out/$which.out" 2>"$out/$which.err"
      echo $? >"$out/$which.rc"
    done
    for part in out err rc; do
      if ! cmp -s "$out/old.$part" "$out/new.$part"; then
        echo "differs: $input ($mode, $part)"
        differences=$((differences + 1))
      fi
    done
  done
  compared=$((compared + 1))
done
echo "compared $compared workbooks: $differences differences"
[ "$differences" -eq 0 ]
