#!/bin/sh
# Builds the door, installs it into the demo data directory (demo/) and
# starts it there in local mode.
#
# Usage: scripts/play.sh [-C] [other door switches]
# The boxes and card symbols go out as UTF-8, for a modern terminal,
# whatever the locale says; -C sends them as code page 437 bytes instead,
# for a terminal that takes those (SyncTERM, a console with a CP437 font).
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build-play -j "$(nproc 2>/dev/null || echo 2)"
scripts/make-demo.sh demo
cd demo
for arg in "$@"; do
  case "$arg" in
    -C|-c|/C|/c) exec ./QAX_FC -L "$@" ;;
  esac
done
exec ./QAX_FC -L -U "$@"
