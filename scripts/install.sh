#!/bin/sh
# Installs Tarnwick into a door folder: the programs QAX_FC, PKZIP.EXE,
# PKUNZIP.EXE, ARTLIB and LEAGUEKEY, the default screens and instructions, a sample
# QAX_FC.CFG and INTERBBS.CFG.SAMPLE, and the folders IN, OUT and OUTBOUND.
#
# Usage: scripts/install.sh [--user USER[:GROUP]] [--group GROUP] [--build-dir DIR | --from DIR]
#                           [--replace-screens] <door folder>
#
#   --user USER[:GROUP]  the user (and group) the BBS runs doors as: the door
#                        folder and everything in it is given to them. Needed
#                        when run as root, unless the folder already belongs
#                        to a user other than root (an upgrade), who keeps it.
#   --group GROUP        their group (default: the user's own group)
#   --build-dir DIR      take the programs from this CMake build as it is
#                        (default: build, when needed, in build-play)
#   --from DIR           take the programs and data from an installed tree
#                        (DIR/bin or DIR/lib/tarnwick, and DIR/share/tarnwick),
#                        such as an unpacked release; the default for a copy
#                        of this script that sits in such a tree
#   --replace-screens    put the default screens over screens that differ
#                        from them, and over screens your screen libraries
#                        hold (by default your screens are kept)
#
# What goes where comes from the CMake install rules: the build is installed
# into a scratch folder first and laid out from there. A sysop's files are
# never overwritten: a default screen is added only where neither a screen
# file nor the folder's screen library holds that screen, QAX_FC.CFG is
# copied only when the folder has none,
# INTERBBS.CFG is never written (its presence makes the door a league
# member), and player data is left alone. The programs are replaced whole
# (written beside and renamed), so nodes still running the old ones go on.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: install.sh [--user USER[:GROUP]] [--group GROUP] [--build-dir DIR | --from DIR] [--replace-screens] <door folder>" >&2
  exit 2
}
die() {
  echo "install.sh: $*" >&2
  exit 1
}

build=""
from=""
replace_screens=0
dest=""
user=""
group=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; shift ;;
    --from) [ $# -ge 2 ] || usage; from=$2; shift 2 ;;
    --from=*) from=${1#--from=}; shift ;;
    --user) [ $# -ge 2 ] || usage; user=$2; shift 2 ;;
    --user=*) user=${1#--user=}; shift ;;
    --group) [ $# -ge 2 ] || usage; group=$2; shift 2 ;;
    --group=*) group=${1#--group=}; shift ;;
    --replace-screens) replace_screens=1; shift ;;
    -h|--help) usage ;;
    -*) echo "install.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$dest" ] || usage; dest=$1; shift ;;
  esac
done
[ -n "$dest" ] || usage
[ -z "$build" ] || [ -z "$from" ] || die "give --build-dir or --from, not both"

# Who gets the folder: settled before anything is built or written.
case "$user" in *:*) [ -n "$group" ] || group=${user#*:}; user=${user%%:*} ;; esac
if [ -n "$user" ]; then
  id -u "$user" >/dev/null 2>&1 || die "there is no user $user"
  [ -n "$group" ] || group=$(id -gn "$user")
  getent group "$group" >/dev/null 2>&1 || die "there is no group $group"
  if [ "$(id -u)" -ne 0 ] && [ "$(id -u "$user")" -ne "$(id -u)" ]; then
    die "only root can give the door folder to $user; run it as root, or as $user"
  fi
elif [ "$(id -u)" -eq 0 ]; then
  owner=$(stat -c %U "$dest" 2>/dev/null || true)
  if [ -n "$owner" ] && [ "$owner" != root ]; then
    user=$owner
    [ -n "$group" ] || group=$(stat -c %G "$dest")
  else
    die "run as root, it needs the user your BBS runs doors as: --user USER (--user root only if the BBS runs its doors as root)"
  fi
fi
case "$(cd "$(dirname "$dest")" 2>/dev/null && pwd)/$(basename "$dest")" in
  /|/.|//|/bin|/boot|/dev|/etc|/home|/lib|/lib64|/opt|/proc|/root|/run|/sbin|/srv|/sys|/tmp|/usr|/var)
    die "$dest is no door folder: give a folder of its own, such as /home/bbs/doors/tarnwick" ;;
esac

# A copy of this script in an installed tree (a release) takes that tree.
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$build" ] && [ -z "$from" ] && [ ! -f "$top/CMakeLists.txt" ] && [ -d "$here/share/tarnwick" ]; then
  from=$here
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
trap 'exit 1' INT TERM
if [ -n "$from" ]; then
  [ -d "$from" ] || die "$from is no folder"
  from=$(cd "$from" && pwd)
  bin="$from/bin"
  [ -x "$from/lib/tarnwick/QAX_FC" ] && bin="$from/lib/tarnwick"
  share="$from/share/tarnwick"
  build=$from
elif [ -z "$build" ]; then
  # The same build as scripts/play.sh.
  build="$top/build-play"
  "$top/scripts/deps.sh" build
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF \
      -DTARNWICK_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
fi
if [ -z "$from" ]; then
  [ -f "$build/CMakeCache.txt" ] || die "$build is not a CMake build folder"
  if ! cmake --install "$build" --prefix "$stage" >"$stage/install.log" 2>&1; then
    cat "$stage/install.log" >&2
    die "installing from $build failed (is it built?)"
  fi
  bin="$stage/bin"
  share="$stage/share/tarnwick"
fi
for f in QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY; do
  [ -x "$bin/$f" ] || die "$build has no $f"
done
[ -f "$share/QAX_FC.CFG" ] || die "$build installs no default data"

mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# The programs: a copy beside the old one, then renamed over it.
for f in QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY; do
  cp "$bin/$f" "$dest/.$f.new"
  chmod 755 "$dest/.$f.new"
  mv -f "$dest/.$f.new" "$dest/$f"
done

# The screens and the instructions. A screen that the folder's own screen
# library holds (QAX_ANS.ART, QAX_ASC.ART, QAX_RIP.ART) is the sysop's too:
# a default file beside it would win over it.
library_screens() {
  lib="$dest/QAX_$1.ART"
  [ -f "$lib" ] || return 0
  "$bin/ARTLIB" list "$lib" 2>/dev/null | sed -n 's/^  \([^ (][^ ]*\) .*/\1/p' | tr '[:lower:]' '[:upper:]'
}
in_library=""
for kind in ANS ASC RIP; do
  for screen in $(library_screens "$kind"); do in_library="$in_library $screen.$kind "; done
done
added=0
replaced=0
kept=""
left=""
for f in "$share"/*.ANS "$share"/*.ASC "$share"/*.RIP; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  held=0
  case "$in_library" in *" $(echo "$name" | tr '[:lower:]' '[:upper:]') "*) held=1 ;; esac
  if [ ! -e "$dest/$name" ] && { [ "$held" = 0 ] || [ "$replace_screens" = 1 ]; }; then
    cp "$f" "$dest/.$name.new"
    mv -f "$dest/.$name.new" "$dest/$name"
    if [ "$held" = 1 ]; then replaced=$((replaced + 1)); else added=$((added + 1)); fi
  elif [ ! -e "$dest/$name" ]; then
    left="$left $name"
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

# The folder and everything in it to the BBS's user: what an earlier run as
# root left (QAX_FC_D.LCK, CURRENT.DAY, WEB/) too. Links are never followed
# and a file with more than one name is left as it is, so nothing outside
# the folder changes hands.
given=""
if [ -n "$user" ] && [ "$(id -u)" -eq 0 ]; then
  find "$dest" -xdev ! -type l \( ! -user "$user" -o ! -group "$group" \) \( -type d -o -links 1 \) \
    -exec chown -h "$user:$group" {} +
  others=$(find "$dest" -xdev -type f -links +1 ! -user "$user" -print)
  [ -z "$others" ] || echo "install.sh: left as they are (files with more than one name): $others" >&2
  given="  the folder belongs to $user:$group, who must run the door and its nightly jobs"
fi

echo "Tarnwick installed in $dest"
echo "  programs: QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY"
echo "  screens: $added added, $replaced replaced"
if [ -n "$kept" ]; then
  echo "  kept your own screens (--replace-screens takes the defaults):$kept"
fi
if [ -n "$left" ]; then
  echo "  left to your screen libraries (--replace-screens adds the defaults):$left"
fi
[ -z "$given" ] || echo "$given"
echo "  $cfg"
echo "  INTERBBS.CFG.SAMPLE (copy it to INTERBBS.CFG only to join a league)"
echo "Next: cd $dest && ./QAX_FC CHECK   (as $(if [ -n "$user" ]; then echo "$user"; else id -un; fi))"
echo "See the sysop guide (docs/sysop-guide.md) for the command lines and the nightly jobs."
