#!/usr/bin/env bash
# Cross-builds the part of Qt the window program needs (Core, Gui, Widgets,
# Test and the windows platform plugin) as mingw-w64 DLLs from Debian's own
# qtbase source, with Debian's Qt host tools (moc, rcc, uic) doing the
# build-time steps. Installs into
#   ${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}/qt6-mingw
# and is skipped when that build is already there.
# About 1.5 GB of disk while building, 150 MB installed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cache="${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}"
jobs="${E2X_JOBS:-$(nproc)}"
prefix="$cache/qt6-mingw"
src="$cache/src/qt"
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
version="$(apt-cache showsrc qt6-base | awk '/^Version:/ {print $2}' | sort -V | tail -1)"
stamp="$cache/stamps/qt6-base-$version"

if [ "$version" != "$host_version" ]; then
  echo "Qt's source ($version) and host tools ($host_version) differ" >&2
  exit 1
fi
# Qt's Chinese texts (file dialogs, buttons) where Qt for Windows looks for
# them: Debian's .qm files serve every system.
install_translations() {
  mkdir -p "$prefix/translations"
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$prefix/translations/"
}
if [ -f "$stamp" ]; then
  install_translations
  echo "[windows qt] qt6-base $version: cached"
  exit 0
fi

# Disk: the source, the build and the installed DLLs.
free_kb=$(df -Pk "$cache" | awk 'NR == 2 {print $4}')
if [ "$free_kb" -lt $((4 * 1024 * 1024)) ]; then
  echo "building Qt for Windows needs 4 GB free in $cache; $((free_kb / 1024)) MB are" >&2
  exit 1
fi

start=$SECONDS
mkdir -p "$src" "$cache/stamps"
dir="$src/qt6-base-${version%-*}"
if [ ! -d "$dir" ]; then
  (cd "$src" && apt-get source -qq "qt6-base=$version" >/dev/null)
fi
build="$src/build-mingw"
# A build cut short goes on where it stopped.
rm -rf "$prefix"
echo "[windows qt] qt6-base $version: configuring"
# Debian's source leaves out the tablet (wintab) headers; tablets are off.
# The windows platform plugin of 6.4 does not build without OpenGL, nor its
# DirectWrite font database without Direct2D; the offscreen platform the
# window tests use needs FreeType (the bundled one).
cmake -S "$dir" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DE2X_WIN_PREFIX="$cache/mingw" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_GENERATE_SBOM=OFF -DBUILD_WITH_PCH=ON \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_opengl=ON -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=ON \
    -DFEATURE_tabletevent=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_openssl=OFF -DFEATURE_icu=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    > "$cache/qt-configure.log" 2>&1 || { tail -40 "$cache/qt-configure.log" >&2; exit 1; }
echo "[windows qt] building"
cmake --build "$build" -j"$jobs" > "$cache/qt-build.log" 2>&1 ||
  { grep -m20 -B2 -A10 "error\|FAILED" "$cache/qt-build.log" >&2; exit 1; }
cmake --install "$build" > "$cache/qt-install.log" 2>&1 ||
  { tail -20 "$cache/qt-install.log" >&2; exit 1; }
# Qt's licence texts go with the DLLs.
mkdir -p "$prefix/licenses"
cp "$dir"/LICENSES/*.txt "$prefix/licenses/" 2>/dev/null || true
install_translations
rm -rf "$build"
touch "$stamp"
echo "[windows qt] done in $((SECONDS - start)) s, in $prefix"
