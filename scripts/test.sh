#!/bin/sh
# Installs what is missing, builds, and runs every test: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# the fuzzing harnesses.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# What the batch modes store and show, with the clock stopped, against the
# sums of record (a change there is on purpose: regenerate the file with
#   scripts/byte-compare.sh > scripts/byte-compare.sha256  and say why).
scripts/byte-compare.sh build/bin | diff -u scripts/byte-compare.sha256 - ||
  { echo "byte-compare: the batch modes' files differ from scripts/byte-compare.sha256" >&2; exit 1; }

# Windows: the cross-build, its unit tests under Wine, and the batch runs of
# the Windows programs compared with this Linux build's (build-windows/).
scripts/build-windows.sh --test --jobs "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Fuzzing (clang, build-fuzz): every harness replays its corpus and saved
# crashes, then fuzzes for 20 s, two at once.
scripts/fuzz.sh --check 20 --jobs 2
echo "All tests passed."
