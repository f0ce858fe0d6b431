#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, test and run.
# Runs apt-get only for what is missing; as root, or through sudo. libzip's
# CMake package names its command-line tools, so they come along.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  libzip-dev zipcmp zipmerge ziptool libexpat1-dev libxml2-dev nettle-dev
  libdeflate-dev zlib1g-dev libisal-dev
  clang libclang-rt-dev clang-format
  fonts-wqy-microhei qt6-translations-l10n
  time
  python3-xlwt python3-openpyxl
  libxlsxwriter-dev       # the workbooks sent back; loaded when first written
  libreoffice-calc-nogui  # tests that open those workbooks in a spreadsheet
  util-linux  # setpriv and prlimit for the limits test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
