#!/usr/bin/env bash
# Builds the libraries excel2xml links for Windows (expat, nettle, libxml2,
# libxlsxwriter from Debian's own source packages; libzip, whose writer the tests use to
# make their archives; googletest from /usr/src/googletest) as static
# mingw-w64 libraries into
#   ${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}/mingw
# A library already there (same Debian version) is not built again.
# Needs the packages of scripts/windows/setup.sh.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cache="${E2X_WIN_CACHE:-/var/cache/excel2xml-windows}"
prefix="$cache/mingw"
src="$cache/src"
host=x86_64-w64-mingw32
jobs="${E2X_JOBS:-$(nproc)}"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$prefix" "$src" "$cache/stamps"

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

log() { echo "[windows libs] $*"; }

# The Debian source version of package $1.
source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1
}

# Unpacks Debian's source of $1 (with Debian's patches) into $src and prints
# the folder.
fetch_source() {
  local pkg="$1" version dir
  version="$(source_version "$pkg")"
  dir="$src/$pkg-$version"
  if [ ! -d "$dir" ]; then
    local tmp="$src/.get-$pkg"
    rm -rf "$tmp" && mkdir -p "$tmp"
    (cd "$tmp" && apt-get source -qq "$pkg=$version" >/dev/null)
    local unpacked
    unpacked="$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)"
    mv "$unpacked" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir"
}

# Runs "build_$1" unless the stamp for this source version is there.
build_once() {
  local pkg="$1" version stamp
  if [ "$pkg" = googletest ]; then
    version="$(dpkg-query -W -f='${Version}' googletest)"
  else
    version="$(source_version "$pkg")"
  fi
  [ -n "$version" ] || { echo "no Debian source for $pkg (is deb-src set up? run scripts/windows/setup.sh)" >&2; exit 1; }
  # A recipe changed since a cached build gets a stamp of its own.
  local recipe="recipe_${pkg//-/_}"
  stamp="$cache/stamps/$pkg-$version${!recipe:-}"
  if [ -f "$stamp" ]; then
    log "$pkg $version: cached"
    return
  fi
  local start=$SECONDS
  log "$pkg $version: building"
  "build_$pkg" > "$cache/$pkg.log" 2>&1 || { tail -40 "$cache/$pkg.log" >&2; echo "building $pkg failed; see $cache/$pkg.log" >&2; exit 1; }
  touch "$stamp"
  log "$pkg $version: done in $((SECONDS - start)) s"
}

cmake_build() {
  local source="$1" build="$2"; shift 2
  rm -rf "$build"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DE2X_WIN_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$build" -j"$jobs" &&
    cmake --install "$build"
}

build_expat() {
  local dir; dir="$(fetch_source expat)"
  local top="$dir"; [ -f "$dir/expat/CMakeLists.txt" ] && top="$dir/expat"
  local build="$top/build-mingw"
  rm -rf "$build"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DE2X_WIN_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF \
      -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
      -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON || return 1
  # Debian's security fixes test "#if XML_DTD == 1", as configure defines
  # it; CMake's header defines the switches empty.
  sed -i -E 's/^#define (XML_DTD|XML_NS|XML_GE)$/#define \1 1/' "$build/expat_config.h"
  cmake --build "$build" -j"$jobs" && cmake --install "$build"
}

build_libzip() {
  local dir; dir="$(fetch_source libzip)"
  cmake_build "$dir" "$dir/build-mingw" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
      -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
      -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
      -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF ||
    return 1
  # The static library's package file must find zlib itself (1.7.3 leaves
  # that commented out).
  sed -i 's/^#find_dependency(ZLIB::ZLIB)$/find_dependency(ZLIB)/; s/^#include(CMakeFindDependencyMacro)$/include(CMakeFindDependencyMacro)/' \
      "$prefix/lib/cmake/libzip/libzip-config.cmake"
}

build_nettle() {
  local dir; dir="$(fetch_source nettle)"
  rm -rf "$dir/build-mingw" && mkdir -p "$dir/build-mingw"
  (cd "$dir/build-mingw" &&
    ../configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
        --disable-public-key --disable-openssl --disable-documentation \
        --disable-fat &&
    make -j"$jobs" && make install)
}

build_libxml2() {
  local dir; dir="$(fetch_source libxml2)"
  # Debian's patches touch the build files: regenerate them, as Debian does.
  if [ ! -f "$dir/.autoreconf-done" ]; then
    (cd "$dir" && autoreconf -fi && touch .autoreconf-done)
  fi
  rm -rf "$dir/build-mingw" && mkdir -p "$dir/build-mingw"
  (cd "$dir/build-mingw" &&
    ../configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
        --without-python --without-lzma --without-zlib --without-iconv --without-icu \
        --without-http --without-ftp --without-modules --without-debug \
        --without-docbook --without-catalog &&
    make -j"$jobs" libxml2.la && make install-libLTLIBRARIES install-data)
}

# The .xlsx writer of the workbooks sent back, with the minizip it bundles
# (no system minizip on Windows) and without OpenSSL: its MD5 only tells
# identical images apart, and no image is written.
recipe_libxlsxwriter=-utf8-names
build_libxlsxwriter() {
  local dir; dir="$(fetch_source libxlsxwriter)"
  # Built by mingw-w64 it would open files by their names in the ANSI code
  # page: its Windows code, which takes UTF-8 names, is kept for MSVC
  # alone. Kept here too, with the Win32 file functions of minizip it needs.
  perl -0pi -e 's/#ifdef __MINGW32__\n#undef _WIN32\n#endif\n//g' \
      "$dir/src/packager.c" "$dir/src/utility.c"
  perl -0pi -e 's/if\(MSVC\)\n(\s+list\(APPEND LXW_SOURCES third_party\/minizip\/iowin32\.c\))/if(WIN32)\n$1/' \
      "$dir/CMakeLists.txt"
  cmake_build "$dir" "$dir/build-mingw" -DUSE_SYSTEM_MINIZIP=OFF \
      -DUSE_NO_MD5=ON -DUSE_OPENSSL_MD5=OFF -DBUILD_TESTS=OFF \
      -DBUILD_EXAMPLES=OFF -DUSE_STATIC_MSVC_RUNTIME=OFF
}

build_googletest() {
  cmake_build /usr/src/googletest "$cache/build-googletest" -DINSTALL_GTEST=ON \
      -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
}

start=$SECONDS
for pkg in expat libzip nettle libxml2 libxlsxwriter googletest; do
  build_once "$pkg"
done
log "all in $((SECONDS - start)) s, in $prefix"
