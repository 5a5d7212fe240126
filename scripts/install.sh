#!/bin/sh
# Installs Tarnwick into a door folder: the programs QAX_FC, PKZIP.EXE,
# PKUNZIP.EXE, ARTLIB and LEAGUEKEY, the default screens and instructions, a sample
# QAX_FC.CFG and INTERBBS.CFG.SAMPLE, and the folders IN, OUT and OUTBOUND.
#
# Usage: scripts/install.sh [--build-dir DIR] [--replace-screens] <door folder>
#
#   --build-dir DIR    take the programs from this CMake build as it is
#                      (default: build, when needed, in build-play)
#   --replace-screens  put the default screens over screens that differ
#                      from them (by default a changed screen is kept)
#
# What goes where comes from the CMake install rules: the build is installed
# into a scratch folder first and laid out from there. A sysop's files are
# never overwritten: QAX_FC.CFG is copied only when the folder has none,
# INTERBBS.CFG is never written (its presence makes the door a league
# member), and player data is left alone. The programs are replaced whole
# (written beside and renamed), so nodes still running the old ones go on.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/install.sh [--build-dir DIR] [--replace-screens] <door folder>" >&2
  exit 2
}

build=""
replace_screens=0
dest=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; shift ;;
    --replace-screens) replace_screens=1; shift ;;
    -h|--help) usage ;;
    -*) echo "install.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$dest" ] || usage; dest=$1; shift ;;
  esac
done
[ -n "$dest" ] || usage

if [ -z "$build" ]; then
  # The same build as scripts/play.sh.
  build="$top/build-play"
  "$top/scripts/deps.sh" build
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF \
      -DTARNWICK_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "install.sh: $build is not a CMake build folder" >&2
  exit 1
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
trap 'exit 1' INT TERM
if ! cmake --install "$build" --prefix "$stage" >"$stage/install.log" 2>&1; then
  cat "$stage/install.log" >&2
  echo "install.sh: installing from $build failed (is it built?)" >&2
  exit 1
fi
bin="$stage/bin"
share="$stage/share/tarnwick"
for f in QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY; do
  if [ ! -x "$bin/$f" ]; then
    echo "install.sh: $build has no $f" >&2
    exit 1
  fi
done
[ -f "$share/QAX_FC.CFG" ] || { echo "install.sh: $build installs no default data" >&2; exit 1; }

mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# The programs: a copy beside the old one, then renamed over it.
for f in QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY; do
  cp "$bin/$f" "$dest/.$f.new"
  chmod 755 "$dest/.$f.new"
  mv -f "$dest/.$f.new" "$dest/$f"
done

# The screens and the instructions.
added=0
replaced=0
kept=""
for f in "$share"/*.ANS "$share"/*.ASC "$share"/*.RIP; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  if [ ! -e "$dest/$name" ]; then
    cp "$f" "$dest/$name"
    added=$((added + 1))
  elif ! cmp -s "$f" "$dest/$name"; then
    if [ "$replace_screens" = 1 ]; then
      cp "$f" "$dest/.$name.new"
      mv -f "$dest/.$name.new" "$dest/$name"
      replaced=$((replaced + 1))
    else
      kept="$kept $name"
    fi
  fi
done

# The configuration: the sample only when there is none.
if [ -e "$dest/QAX_FC.CFG" ]; then
  cfg="kept your QAX_FC.CFG"
else
  cp "$share/QAX_FC.CFG" "$dest/QAX_FC.CFG"
  cfg="QAX_FC.CFG (the sample: run ./QAX_FC CONFIG to set it up)"
fi
cp "$share/INTERBBS.CFG.SAMPLE" "$dest/INTERBBS.CFG.SAMPLE"

mkdir -p "$dest/IN" "$dest/OUT" "$dest/OUTBOUND"

echo "Tarnwick installed in $dest"
echo "  programs: QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY"
echo "  screens: $added added, $replaced replaced"
if [ -n "$kept" ]; then
  echo "  kept your own screens (--replace-screens takes the defaults):$kept"
fi
echo "  $cfg"
echo "  INTERBBS.CFG.SAMPLE (copy it to INTERBBS.CFG only to join a league)"
echo "See docs/sysop-guide.md for the command lines and the nightly jobs."
