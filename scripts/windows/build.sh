#!/usr/bin/env bash
# Builds the Windows programs on Debian 12 and tests them under wine:
#
#   bash scripts/windows/build.sh DIR
#
# makes DIR/excel2xml.exe, DIR/proMain.exe with the Qt DLLs and plugins it
# needs beside it, DIR/excel2xml-VERSION-windows-x64.zip and the installer
# DIR/excel2xml-VERSION-windows-x64-setup.exe. On the way it installs the
# Debian packages it needs (scripts/windows/setup.sh), builds the libraries
# and Qt for Windows into ${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}
# (once; later runs reuse them), runs every test under wine and compares
# excel2xml.exe's output for the examples (and the corpus, when
# E2X_CORPUS_DIR names it) with the Linux build's, byte for byte.
#
# E2X_WIN_WINDOW=0 leaves out the window program (no Qt build): then only
# excel2xml.exe is built, tested and packaged.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
mkdir -p "$1"
out="$(cd "$1" && pwd)"
cache="${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}"
export E2X_WIN_CACHE="$cache"
jobs="${E2X_JOBS:-$(nproc)}"
window="${E2X_WIN_WINDOW:-1}"
corpus="${E2X_CORPUS_DIR:-$(cd "$repo/.." && pwd)/shared/corpus}"
test_timeout="${E2X_WIN_TEST_TIMEOUT:-600}"
start=$SECONDS
step() { echo "== windows: $* ($((SECONDS - start)) s)"; }

step "packages"
bash "$here/setup.sh"
mkdir -p "$cache"

step "libraries"
bash "$here/build_libs.sh"
prefix="$cache/mingw"
qt="$cache/qt6-mingw"
if [ "$window" = 1 ]; then
  step "Qt"
  bash "$here/build_qt.sh"
fi

step "build"
build="$out/build"
cmake_args=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake"
            -DE2X_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DE2X_BENCH=OFF
            -DE2X_CORPUS_DIR="$corpus")
if [ "$window" = 1 ]; then
  cmake_args+=(-DE2X_WINDOW=ON -DE2X_WIN_QT="$qt" -DQT_HOST_PATH=/usr
               -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
else
  cmake_args+=(-DE2X_WINDOW=OFF)
fi
cmake -S "$repo" -B "$build" "${cmake_args[@]}" >"$out/configure.log" 2>&1 ||
  { tail -30 "$out/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$jobs" >"$out/build.log" 2>&1 ||
  { grep -B2 -A12 -m10 "error\|FAILED" "$out/build.log" >&2; exit 1; }

# excel2xml.exe needs nothing but Windows' own DLLs.
cp "$build/cli/excel2xml.exe" "$out/"
dlls="$(x86_64-w64-mingw32-objdump -p "$out/excel2xml.exe" | awk '/DLL Name:/ {print $3}')"
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll|msvcrt.dll|advapi32.dll|user32.dll|ws2_32.dll|bcrypt.dll|shell32.dll|ole32.dll) ;;
    *) echo "excel2xml.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
  esac
done

# The window program with its DLLs and plugins beside it.
mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
               /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
               /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
if [ "$window" = 1 ]; then
  cp "$build/app/proMain.exe" "$out/"
  cp "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$out/"
  cp "${mingw_runtime[@]}" "$out/"
  mkdir -p "$out/platforms" "$out/styles" "$out/translations"
  cp "$qt"/plugins/platforms/qwindows.dll "$out/platforms/"
  cp "$qt"/plugins/styles/qwindowsvistastyle.dll "$out/styles/" 2>/dev/null || true
  cp "$qt"/translations/qtbase_zh_CN.qm "$out/translations/"
  # Qt looks for its plugins and translations beside the program.
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$out/qt.conf"
fi

step "tests under wine"
export WINEPREFIX="$cache/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No downloads of wine's Mono and Gecko add-ons on its first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Qt's and the compiler's DLLs for the test programs.
export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
# File names reach wine as UTF-8; Windows' ANSI code page stays 1252, so
# only a program that takes the UTF-16 command line sees 名单.xls.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# One persistent wineserver for the whole run (it may be running already).
"$wineserver" -p 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The prefix is made (or updated) here, and wine's own background programs
# started, before any test: started by a test, they would hold its output
# open and ctest would wait for them.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# Now and then wine fails to start a program at all when many start at once
# (no output, gone in a hundredth of a second): such a test runs again.
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest -j"$jobs" --timeout "$test_timeout" \
    --repeat until-pass:3 --output-on-failure) >"$out/ctest.log" 2>&1 || {
  grep -E "^[0-9]+% tests passed|Failed|\*\*\*" "$out/ctest.log" | tail -40 >&2
  echo "tests under wine failed; see $out/ctest.log" >&2
  exit 1
}
grep -E "tests passed" "$out/ctest.log"

step "same bytes as on Linux"
linux="${E2X_LINUX_EXCEL2XML:-}"
if [ -z "$linux" ]; then
  cmake -S "$repo" -B "$out/build-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DE2X_WINDOW=OFF -DE2X_BENCH=OFF -DE2X_CORPUS_DIR="$corpus" >/dev/null
  cmake --build "$out/build-linux" -j"$jobs" --target excel2xml >/dev/null
  linux="$out/build-linux/cli/excel2xml"
fi
inputs=("$repo"/examples/*)
if [ -d "$corpus/files" ]; then inputs+=("$corpus"/files/*); fi
# A file name outside the ANSI code page.
mkdir -p "$out/names"
cp "$repo/examples/sample.xls" "$out/names/名单.xls"
inputs+=("$out/names/名单.xls")
bash "$here/compare_outputs.sh" "$linux" "$out/excel2xml.exe" "$out/compare" "${inputs[@]}"

step "package"
bash "$here/package.sh" "$out" "$window"
if [ "$window" = 1 ]; then
  step "installer under wine"
  version="$(sed -n 's/^project(excel2xml VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
  bash "$here/test_installer.sh" "$out/excel2xml-$version-windows-x64-setup.exe"
fi
step "done"
