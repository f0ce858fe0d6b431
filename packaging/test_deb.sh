#!/usr/bin/env bash
# Builds the Debian package in a user build (no tests, no benchmarks),
# installs it with apt, runs the installed programs, and removes it again.
#   bash packaging/test_deb.sh [BUILD_DIR]      (default build-deb; as root)
# Leaves the .deb in BUILD_DIR and the package not installed, also when a
# check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
export DEBIAN_FRONTEND=noninteractive

if [ "$(id -u)" -ne 0 ]; then
  echo "test_deb.sh: run as root (it installs and removes the package)" >&2
  exit 2
fi

scripts/setup.sh
# What making and checking the package needs beyond the build: dpkg-shlibdeps
# (dpkg-dev) and file for the dependencies, desktop-file-validate.
needs=()
for p in dpkg-dev file desktop-file-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || needs+=("$p")
done
if [ ${#needs[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${needs[@]}"
fi

fail() {
  echo "test_deb.sh: $*" >&2
  exit 1
}

echo "== user build in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DE2X_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

echo "== package"
rm -f "$build"/excel2xml_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/excel2xml_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/excel2xml ./usr/bin/proMain \
    ./usr/share/applications/excel2xml.desktop \
    ./usr/share/man/man1/excel2xml.1.gz ./usr/share/man/man1/proMain.1.gz \
    ./usr/share/man/en/man1/excel2xml.1.gz ./usr/share/man/en/man1/proMain.1.gz \
    ./usr/share/mime/packages/excel2xml.xml \
    ./usr/share/icons/hicolor/16x16/apps/excel2xml.png \
    ./usr/share/icons/hicolor/256x256/apps/excel2xml.png \
    ./usr/share/doc/excel2xml/examples/sample.xls; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libxml2 fonts-wqy-microhei qt6-translations-l10n; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

work=$(mktemp -d)
cleanup() {
  if dpkg-query -W -f='${Status}' excel2xml 2>/dev/null | grep -q "ok installed"; then
    apt-get purge -y -qq excel2xml >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== install"
if dpkg-query -W -f='${Status}' excel2xml 2>/dev/null | grep -q "ok installed"; then
  apt-get purge -y -qq excel2xml >/dev/null
fi
if ! apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
  # The package lists may be older than the dependencies' versions.
  apt-get update -qq
  apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get could not install $deb"
  }
fi
desktop-file-validate /usr/share/applications/excel2xml.desktop
gzip -t /usr/share/man/man1/excel2xml.1.gz
# The default pages are the Chinese ones, and groff sets every page without
# a warning.
for page in /usr/share/man/man1/excel2xml.1.gz /usr/share/man/man1/proMain.1.gz \
    /usr/share/man/en/man1/excel2xml.1.gz /usr/share/man/en/man1/proMain.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
zcat /usr/share/man/man1/excel2xml.1.gz | grep -q '^\.SH 用法' ||
  fail "the default excel2xml page is not the Chinese one"
# shared-mime-info's trigger has taken in the .et type, where it is installed.
if command -v update-mime-database >/dev/null; then
  [ -f /usr/share/mime/application/wps-office.et.xml ] ||
    fail "the MIME database did not take in the .et type"
fi

echo "== installed excel2xml"
[ "$(/usr/bin/excel2xml --version)" = "$("$build"/cli/excel2xml --version)" ] ||
  fail "the installed excel2xml reports another version"
status=0
/usr/bin/excel2xml -o "$work/installed.xml" examples/sample.xls || status=$?
[ "$status" -eq 0 ] || fail "installed excel2xml on examples/sample.xls exited with $status"
"$build"/cli/excel2xml -o "$work/built.xml" examples/sample.xls
cmp "$work/installed.xml" "$work/built.xml" ||
  fail "the installed excel2xml wrote other bytes than the build's"
status=0
/usr/bin/excel2xml /usr/share/doc/excel2xml/examples/sample.xls >"$work/stdout.xml" || status=$?
[ "$status" -eq 0 ] && cmp -s "$work/stdout.xml" "$work/built.xml" ||
  fail "the installed sample does not convert to the same document"

# A web-page table takes libxml2, which excel2xml loads only then: the
# package's dependencies must have brought it.
printf '<html><body><table><tr><td>x</td></tr></table></body></html>' >"$work/page.xls"
/usr/bin/excel2xml -o "$work/page.xml" "$work/page.xls" 2>"$work/page.err" || true
if grep -q libxml2 "$work/page.err"; then
  cat "$work/page.err" >&2
  fail "the installed excel2xml could not load libxml2 for a web page"
fi

echo "== installed proMain (offscreen)"
# The window runs until it is closed: still running after 5 seconds with the
# sample open means it started (timeout's status 124); any other end, such as
# a missing library or platform plugin, is a failure.
status=0
QT_QPA_PLATFORM=offscreen timeout -k 5 5 /usr/bin/proMain \
  /usr/share/doc/excel2xml/examples/sample.xls >"$work/proMain.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  cat "$work/proMain.log" >&2
  fail "installed proMain ended with $status instead of running"
fi

echo "== remove"
apt-get purge -y -qq excel2xml >/dev/null
[ ! -e /usr/bin/excel2xml ] && [ ! -e /usr/bin/proMain ] ||
  fail "the programs are still there after removing the package"
if command -v update-mime-database >/dev/null; then
  [ ! -e /usr/share/mime/application/wps-office.et.xml ] ||
    fail "the .et type stayed in the MIME database after removing the package"
fi
echo "package test passed: $(basename "$deb"), $(stat -c %s "$deb") bytes"
