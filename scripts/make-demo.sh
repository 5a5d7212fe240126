#!/bin/sh
# Makes a ready-to-play data directory for a local game: the door installed
# into the folder by scripts/install.sh from the build in build-play, with
# the default screens refreshed and the sample QAX_FC.CFG of data/ when the
# folder has no configuration yet.
# Usage: scripts/make-demo.sh <folder>   (the folder is created; existing player data is kept)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:?usage: make-demo.sh <folder>}
exec "$top/scripts/install.sh" --user "$(id -un)" --build-dir "$top/build-play" --replace-screens "$dest" >/dev/null
