#!/bin/sh
# Builds the door, installs it into the demo data directory (demo/) and
# starts it there in local mode.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build-play -j "$(nproc 2>/dev/null || echo 2)"
scripts/make-demo.sh demo
cd demo
exec ./QAX_FC -L "$@"
