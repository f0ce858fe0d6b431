#!/usr/bin/env bash
# CI, after the Linux tests: the Windows excel2xml.exe cross-built, its tests
# and the examples' bytes checked under wine, and the zip made. Works on a
# fresh Debian 12 machine as root (the packages come from
# scripts/windows/setup.sh; the libraries are built once into
# ${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}).
#
# E2X_WIN_WINDOW=1 adds the window: Qt for Windows is built once into the
# cache (about 20 minutes cold on two cores, 9 on sixteen), the window's
# tests run under wine too, and the installer is installed and uninstalled
# under wine (a few seconds).
set -euo pipefail
cd "$(dirname "$0")/../.."
export E2X_WIN_WINDOW="${E2X_WIN_WINDOW:-0}"
# The Linux build the tests just made is the one to compare with.
if [ -z "${E2X_LINUX_EXCEL2XML:-}" ] && [ -x build/cli/excel2xml ]; then
  export E2X_LINUX_EXCEL2XML="$PWD/build/cli/excel2xml"
fi
bash scripts/windows/build.sh "${E2X_WIN_OUT:-build-windows}"
