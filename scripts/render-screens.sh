#!/bin/sh
# Renders every default screen (data/*.ANS) to PNG with ansilove, and a few
# screens of the running door as a caller sees them: the main menu with the
# door's text over its art, the game title with its question window, and a
# freshly dealt board. The PNGs are made on demand and stay out of git.
#
# Usage: scripts/render-screens.sh [--build-dir DIR] [out folder]
#        (default: build, as scripts/test.sh uses it, and build/pictures)
#
# Builds what it needs in the build folder, installs the door into a scratch
# folder with scripts/install.sh and plays a short local visit there.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=build
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "render-screens.sh: --build-dir needs a folder" >&2; exit 2; }
                 build=$2; shift 2 ;;
    -*) echo "usage: scripts/render-screens.sh [--build-dir DIR] [out folder]" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
out=${out:-build/pictures}

scripts/deps.sh test
if ! command -v ansilove >/dev/null 2>&1; then
  echo "Installing: ansilove"
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "Please install as root: ansilove" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq </dev/null
  $SUDO apt-get install -y -qq --no-install-recommends ansilove </dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target QAX_FC tw_pkzip tw_pkunzip tw_artlib_tool kit_pictures

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

render() {   # render <ANSI file> <PNG file>
  if ! ansilove -o "$2" "$1" >"$work/ansilove.log" 2>&1; then
    cat "$work/ansilove.log" >&2
    echo "render-screens.sh: ansilove could not render $1" >&2
    exit 1
  fi
  echo "  $2"
}

echo "Default screens:"
for f in "$top"/data/*.ANS; do
  [ -f "$f" ] || continue
  name=$(basename "$f" .ANS)
  render "$f" "$out/$name.png"
done

echo "The running door:"
scripts/install.sh --build-dir "$build" "$work/door" >/dev/null
"$build/bin/kit_pictures" "$work/door" "$work/shots"
for f in "$work"/shots/*.ANS; do
  name=$(basename "$f" .ANS)
  render "$f" "$out/door-$name.png"
done
