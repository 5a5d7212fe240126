#!/bin/sh
# Builds the door and starts it in local mode on the demo data directory.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build-play -j "$(nproc 2>/dev/null || echo 2)"
scripts/make-demo.sh demo
cd demo
exec ../build-play/bin/QAX_FC -L "$@"
