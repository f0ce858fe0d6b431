#!/usr/bin/env bash
# Sets up, builds and starts the window with the sample workbook open. On a
# machine without a display it shows the command-line tool's XML instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)" --target proMain excel2xml

sample=examples/sample.xls
[ -f "$sample" ] || sample=examples/sample.csv
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/app/proMain ]; then
  exec build/app/proMain "$sample"
fi
if [ -x build/app/proMain ]; then build/app/proMain "$sample" || true; fi
echo "excel2xml $sample (the XML, GBK converted to UTF-8 for the terminal):"
build/cli/excel2xml "$sample" | iconv -f GBK -t UTF-8
