#!/usr/bin/env bash
# Packs the Windows programs built by scripts/windows/build.sh:
#   OUT/excel2xml-VERSION-windows-x64.zip        (unpack and run; "-cli.zip"
#                                                 without the window)
#   OUT/excel2xml-VERSION-windows-x64-setup.exe  (installer, made by makensis)
# Usage: package.sh OUT WINDOW   (WINDOW 1: proMain.exe is in OUT too)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="$1"
window="${2:-1}"
cache="${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}"
version="$(sed -n 's/^project(excel2xml VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
name="excel2xml-$version-windows-x64"
# Without the window (E2X_WIN_WINDOW=0) the zip holds excel2xml.exe alone.
[ "$window" = 1 ] || name="$name-cli"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/licenses" "$stage/examples"

cp "$out/excel2xml.exe" "$stage/"
if [ "$window" = 1 ]; then
  cp "$out/proMain.exe" "$out"/*.dll "$out/qt.conf" "$stage/"
  cp -r "$out/platforms" "$out/styles" "$out/translations" "$stage/"
fi
# Without their symbols, which only a debugger reads.
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
cp "$repo"/examples/sample.* "$stage/examples/"

# The licence of every library inside the programs, from Debian's sources
# they were built from (upstream's text and Debian's copyright file).
licence() {  # licence NAME FILE...
  local dest="$stage/licenses/$1"
  mkdir -p "$dest"
  shift
  for f in "$@"; do
    [ -f "$f" ] || continue
    # Debian's file apart from upstream's Copyright (one name on Windows).
    case "$f" in
      */debian/copyright|/usr/share/doc/*/copyright) cp "$f" "$dest/debian-copyright.txt" ;;
      *) cp "$f" "$dest/$(basename "$f" .txt).txt" ;;
    esac
  done
}
src="$cache/src"
licence expat "$src"/expat-*/expat/COPYING "$src"/expat-*/debian/copyright
licence nettle "$src"/nettle-*/COPYING.LESSERv3 "$src"/nettle-*/COPYINGv2 \
    "$src"/nettle-*/COPYINGv3 "$src"/nettle-*/debian/copyright
licence libxml2 "$src"/libxml2-*/Copyright "$src"/libxml2-*/debian/copyright
# libxlsxwriter with the minizip, tmpfileplus and dtoa it bundles.
licence libxlsxwriter "$src"/libxlsxwriter-*/License.txt \
    "$src"/libxlsxwriter-*/debian/copyright
licence zlib /usr/share/doc/libz-mingw-w64-dev/copyright
licence gcc-runtime /usr/share/doc/gcc-mingw-w64-base/copyright
licence mingw-w64-winpthreads /usr/share/doc/mingw-w64-common/copyright
if [ "$window" = 1 ]; then
  licence qt "$cache"/qt6-mingw/licenses/*.txt "$src"/qt/qt6-base-*/debian/copyright
fi
for dir in "$stage"/licenses/*/; do
  [ -n "$(ls -A "$dir")" ] || { echo "no licence text for $(basename "$dir")" >&2; exit 1; }
done

# The README in Chinese, for Notepad: UTF-8 with a byte order mark, CRLF.
{
  printf '\xEF\xBB\xBF'
  sed "s/@VERSION@/$version/g; s/\$/\r/" "$here/README-windows.txt"
} >"$stage/README.txt"

(cd "$out" && zip -q -r -9 "$name.zip" "$name")
echo "$out/$name.zip: $(stat -c %s "$out/$name.zip") bytes"

# The installer: a Start-menu entry, an uninstaller and the programs' icon.
icon="$repo/packaging/icons/excel2xml.ico"
if [ ! -f "$icon" ]; then
  echo "note: $icon is not there yet; the installer gets NSIS's own icon" >&2
  icon=/usr/share/nsis/Contrib/Graphics/Icons/modern-install.ico
fi
if [ "$window" = 1 ]; then
  # What the installer writes, by name, and what the uninstaller removes:
  # those names, then their folders, deepest first, each only when empty.
  install_files="$out/install_files.nsh"
  uninstall_files="$out/uninstall_files.nsh"
  : >"$install_files"
  : >"$uninstall_files"
  while IFS= read -r dir; do
    rel="${dir#.}"
    rel="${rel#/}"
    win="${rel//\//\\}"
    printf 'SetOutPath "$INSTDIR%s"\n' "${win:+\\$win}" >>"$install_files"
    while IFS= read -r file; do
      printf 'File "%s\\%s"\n' "$stage${win:+\\$win}" "$file" >>"$install_files"
      printf 'Delete "$INSTDIR%s\\%s"\n' "${win:+\\$win}" "$file" >>"$uninstall_files"
    done < <(cd "$stage/$rel" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
  done < <(cd "$stage" && find . -type d | LC_ALL=C sort)
  while IFS= read -r dir; do
    rel="${dir#./}"
    printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$uninstall_files"
  done < <(cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r)
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
      -DICON="$icon" -DOUTFILE="$out/$name-setup.exe" \
      -DINSTALL_FILES="$install_files" -DUNINSTALL_FILES="$uninstall_files" \
      "$here/installer.nsi"
  echo "$out/$name-setup.exe: $(stat -c %s "$out/$name-setup.exe") bytes"
fi
