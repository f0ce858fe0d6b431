#!/usr/bin/env bash
# Runs the Linux excel2xml and excel2xml.exe under wine on the same
# workbooks and compares what they write: the saved XML, the report on
# standard error and the exit code, byte for byte.
#
# Usage: compare_outputs.sh LINUX_EXCEL2XML WINDOWS_EXCEL2XML_EXE OUT_DIR FILE...
# wine's environment (WINEPREFIX, a running wineserver) is the caller's.
set -uo pipefail

linux="$1" windows="$2" out="$3"; shift 3
mkdir -p "$out"
year=2026   # the same year on both, whatever the date
failed=0 compared=0
for input in "$@"; do
  name="$(basename "$input")"
  l="$out/$name.linux" w="$out/$name.windows"
  rm -f "$l.xml" "$w.xml"
  "$linux" --current-year=$year -o "$l.xml" "$input" >"$l.out" 2>"$l.err"
  echo $? >"$l.rc"
  wine "$windows" --current-year=$year -o "$w.xml" "$input" >"$w.out" 2>"$w.err"
  echo $? >"$w.rc"
  compared=$((compared + 1))
  for part in xml out err rc; do
    if [ -e "$l.$part" ] || [ -e "$w.$part" ]; then
      if ! cmp -s "$l.$part" "$w.$part"; then
        echo "differs: $name ($part)"
        failed=$((failed + 1))
      fi
    fi
  done
done
echo "compared $compared workbooks: $failed differences"
[ $failed -eq 0 ]
