#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows cross-build needs: the mingw-w64
# compilers with POSIX threads (std::thread), wine to run the tests, nsis and
# zip to package, and what building Debian's source packages takes.
# Adds a deb-src entry for Debian's sources. Runs as root or through sudo.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev
  wine wine64
  nsis zip unzip
  cmake ninja-build pkg-config make dpkg-dev
  autoconf automake libtool m4 python3
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  xvfb xauth x11-apps imagemagick fonts-wqy-microhei
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# Debian's own sources, for `apt-get source`.
src_list=/etc/apt/sources.list.d/excel2xml-debian-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $sudo tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
