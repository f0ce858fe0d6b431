#!/usr/bin/env bash
# Shows proMain.exe under wine on a virtual X display with the sample
# workbook open and takes a screenshot of the screen.
#
#   bash scripts/windows/screenshot.sh DIR [PNG]
#
# DIR is what scripts/windows/build.sh made (DIR/proMain.exe and its DLLs).
# wine gets the Chinese font of fonts-wqy-microhei in its Fonts folder and
# as the stand-in for the Windows fonts Qt asks for.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
dir="$(cd "$1" && pwd)"
png="${2:-$dir/proMain-wine.png}"
cache="${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}"
display="${E2X_DISPLAY:-:96}"
export WINEPREFIX="${WINEPREFIX:-$cache/wineprefix}" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
for tool in Xvfb import wine; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
sleep 1

# The Chinese font where Windows programs look for fonts, standing in for
# the fonts Windows has.
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp "$font" "$fonts/"
reg="$(mktemp --suffix=.reg)"
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
  printf '"WenQuanYi Micro Hei & WenQuanYi Micro Hei Mono (TrueType)"="wqy-microhei.ttc"\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
  for f in "Microsoft YaHei" "Microsoft YaHei UI" "SimSun" "NSimSun" "SimHei" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Tahoma"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$f"
  done
} >"$reg"
wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" </dev/null >/dev/null 2>&1 || true
rm -f "$reg"

start=$SECONDS
(cd "$dir" && wine proMain.exe "$(winepath -w "$repo/examples/sample.xls" 2>/dev/null)" \
    </dev/null >"$dir/proMain-wine.log" 2>&1) &
# The window is up when the screen is no longer one colour.
for _ in $(seq 120); do
  sleep 1
  colours=$(import -window root -colors 8 -format '%k' info: 2>/dev/null || echo 1)
  [ "${colours:-1}" -gt 2 ] && break
done
sleep 3
import -window root "$png"
echo "$png (window up after about $((SECONDS - start)) s)"
