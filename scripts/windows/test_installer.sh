#!/usr/bin/env bash
# Installs the Windows package under 64-bit wine, silently, into a folder of
# its own, and uninstalls it: the installer writes the programs, their
# Start-menu entry for all users and the uninstaller; the uninstaller
# removes exactly those, and a file the operator keeps in the folder (and in
# its examples folder) stays. Also checks that both programs carry their
# version information and manifest.
#
#   bash scripts/windows/test_installer.sh SETUP.EXE
#
# Runs in ${WINEPREFIX} (build.sh's prefix when called from it).
set -euo pipefail

setup="$1"
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
fail() { echo "installer: $*" >&2; exit 1; }

drive="$WINEPREFIX/drive_c"
folder="e2x-installer-test"
target="$drive/$folder"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/EXCEL生成XML工具"
rm -rf "$target" "$menu"

# NSIS takes /D= last and unquoted.
# wine returns when the installer ends.
wine "$setup" /S "/D=C:\\$folder" </dev/null >/dev/null 2>&1 || fail "the installer failed"
for f in excel2xml.exe proMain.exe uninstall.exe README.txt Qt6Core.dll \
    platforms/qwindows.dll examples/sample.xls; do
  [ -f "$target/$f" ] || fail "the installer did not write $f"
done
[ -f "$menu/EXCEL生成XML工具.lnk" ] || fail "no Start-menu entry for all users"

python3 - "$target/excel2xml.exe" "$target/proMain.exe" <<'PY' || fail "version information or manifest missing"
import sys
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    for text in ('VS_VERSION_INFO', 'FileVersion', 'EXCEL生成XML工具'):
        assert text.encode('utf-16-le') in data, (path, text)
    for text in (b'longPathAware', b'activeCodePage'):
        assert text in data, (path, text)
PY

# The operator's own files beside the programs.
printf 'mine' >"$target/我的名单.xls"
printf 'mine' >"$target/examples/mine.csv"

wine "$target/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself and returns at once: its work
# is done when it has removed itself.
for _ in $(seq 150); do [ -e "$target/uninstall.exe" ] || break; sleep 0.2; done
sleep 1
[ "$(cat "$target/我的名单.xls" 2>/dev/null)" = mine ] || fail "the operator's file is gone"
[ "$(cat "$target/examples/mine.csv" 2>/dev/null)" = mine ] || fail "the operator's examples file is gone"
left=$(cd "$target" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./examples/mine.csv ./我的名单.xls " ] || fail "left behind: $left"
[ ! -e "$menu" ] || fail "the Start-menu entry stayed"
rm -rf "$target"
echo "installer: installs and uninstalls, the operator's files stay"
