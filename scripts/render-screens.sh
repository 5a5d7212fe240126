#!/bin/sh
# Renders every default screen (data/*.ANS) to PNG with ansilove; screens of
# the running door as a caller sees them: the main menu with the door's text
# over its art, the credits, the rules, the game title with its question
# window, a freshly dealt board, the text board an ANSI caller switches to
# with T, and the text board of a plain-ASCII caller; and the web standings
# page that BULLETINS writes, as a phone and a desktop browser show it
# (chromium headless). The PNGs are made on demand and stay out of git.
#
# Usage: scripts/render-screens.sh [--build-dir DIR] [out folder]
#        (default out folder: pictures in the build folder)
#
# It uses the build that is already there: DIR, else build (the one
# scripts/test.sh makes), else build-asan. Only when there is none does it
# configure build, the way scripts/test.sh does, so that no second build
# is made. Only the programs it needs are brought up to date. It installs the
# door into a scratch folder with scripts/install.sh and plays short visits
# there.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "render-screens.sh: --build-dir needs a folder" >&2; exit 2; }
                 build=$2; shift 2 ;;
    -*) echo "usage: scripts/render-screens.sh [--build-dir DIR] [out folder]" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done

# A build folder with the tests in it (the pictures are taken with the test harness).
has_tests() {
  [ -f "$1/CMakeCache.txt" ] && ! grep -q '^TARNWICK_TESTS:BOOL=OFF' "$1/CMakeCache.txt"
}
if [ -z "$build" ]; then
  for candidate in build build-asan; do
    if has_tests "$candidate"; then
      build=$candidate
      break
    fi
  done
fi
if [ -n "$build" ] && [ ! -f "$build/CMakeCache.txt" ]; then
  echo "render-screens.sh: $build is not a CMake build folder" >&2
  exit 1
fi
if [ -n "$build" ] && ! has_tests "$build"; then
  echo "render-screens.sh: $build is built without the tests (TARNWICK_TESTS=OFF); the pictures need them" >&2
  exit 1
fi

# Debian packages: the test dependencies, ansilove and chromium.
scripts/deps.sh test
need=""
command -v ansilove >/dev/null 2>&1 || need="$need ansilove"
browser=""
for b in chromium chromium-browser; do
  if command -v "$b" >/dev/null 2>&1; then
    browser=$b
    break
  fi
done
[ -n "$browser" ] || need="$need chromium"
if [ -n "$need" ]; then
  echo "Installing:$need"
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "Please install as root:$need" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq </dev/null
  $SUDO apt-get install -y -qq --no-install-recommends $need </dev/null
  browser=${browser:-chromium}
fi

if [ -z "$build" ]; then
  build=build
  echo "No build yet: configuring $build as scripts/test.sh does"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
echo "Using the build in $build"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target QAX_FC tw_pkzip tw_pkunzip tw_artlib_tool kit_pictures
# A sanitizer build reports leaks at exit through the exit code; the pictures don't need that.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

out=${out:-$build/pictures}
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

snap() {   # snap <HTML file> <PNG file> <width> <height>
  sandbox=""
  [ "$(id -u)" -ne 0 ] || sandbox="--no-sandbox"   # chromium refuses root otherwise
  if ! "$browser" --headless $sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
      --user-data-dir="$work/browser" --window-size="$3,$4" --screenshot="$2" "file://$1" \
      >"$work/browser.log" 2>&1 || [ ! -s "$2" ]; then
    cat "$work/browser.log" >&2
    echo "render-screens.sh: $browser could not take a picture of $1" >&2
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
scripts/install.sh --user "$(id -un)" --build-dir "$build" "$work/door" >/dev/null
"$build/bin/kit_pictures" "$work/door" "$work/shots"
for f in "$work"/shots/*.ANS; do
  name=$(basename "$f" .ANS)
  render "$f" "$out/door-$name.png"
done

echo "The web standings page (WEB/top15.html after BULLETINS):"
cp "$work/shots/web-standings.html" "$out/web-standings.html"
snap "$out/web-standings.html" "$out/web-standings-phone.png" 412 1100
snap "$out/web-standings.html" "$out/web-standings-desktop.png" 1024 820
