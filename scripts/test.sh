#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzz target seeded with the real workbooks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
corpus=$(cd .. && pwd)/shared/corpus

echo "== one seam for threads"
# Only base/ starts threads (base/workers.h); tests may name them.
if grep -rnE 'std::(thread|jthread|async)\b' --include=*.cpp --include=*.h \
    text conversion import window cli app | grep -v '_test\.cpp:'; then
  echo "threads are started through base::Workers or base::Thread only" >&2
  exit 1
fi

echo "== formatting"
# Every source file is kept as .clang-format lays it out.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== build and test"
cmake -S . -B build -DBUILD_TESTING=ON -DE2X_CORPUS_DIR="$corpus" >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DE2X_SANITIZE=ON -DE2X_BENCH=OFF \
  -DE2X_CORPUS_DIR="$corpus" >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  ctest --output-on-failure -j"$jobs")

echo "== fuzz (short runs)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DE2X_FUZZ=ON \
  -DE2X_WINDOW=OFF -DE2X_BENCH=OFF -DE2X_CORPUS_DIR="$corpus" >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
if [ -d "$corpus/files" ]; then cp "$corpus"/files/* "$seeds"/; fi
for d in import/*/testdata; do cp -r "$d"/. "$seeds"/; done
cp examples/* "$seeds"/
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  work=$(mktemp -d)
  cp -r "$seeds"/. "$work"/
  echo "-- $(basename "$target")"
  # Inputs that once crashed or hung a target are replayed first.
  regressions="fuzz/regressions/$(basename "$target")"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$target" -rss_limit_mb=2048 -timeout=10 "$regressions"/* 2>&1 | tail -n 1
  fi
  "$target" -max_total_time=30 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix=build-fuzz/ "$work" 2>&1 | tail -n 3
  rm -rf "$work"
done
echo "all tests passed"
