#!/bin/sh
# Makes the release artefacts of this source tree, each by a function of
# its own below:
#   tarnwick-<version>-linux-<arch>.tar.gz   stripped programs, data, the
#       guide, the sample configuration, the logrotate file, the systemd
#       service and timer, and install.sh to lay out a door folder from it
#   tarnwick_<version>_<arch>.deb           the same as a Debian package
#       (programs in /usr/lib/tarnwick, data in /usr/share/tarnwick,
#       tarnwick-install in /usr/sbin, the units in /lib/systemd/system)
#   tarnwick-<version>-win64.zip            with --windows: the Windows
#       programs, screens, sample configuration and guide
#       (scripts/release-windows.sh, over the MinGW-w64 cross-build)
# The version is the one the built QAX_FC --version prints.
#
# Usage: scripts/release.sh [--build-dir DIR] [--out DIR] [--fast] [--windows]
#   --build-dir DIR  take the programs of this CMake build as it is
#                    (default: a release build in build-release)
#   --out DIR        where the artefacts go (default: release/)
#   --fast           quick compression (tests)
#   --windows        also the Windows zip
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

build=""
out="$top/release"
fast=0
windows=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --fast) fast=1; shift ;;
    --windows) windows=1; shift ;;
    *) echo "usage: scripts/release.sh [--build-dir DIR] [--out DIR] [--fast] [--windows]" >&2; exit 2 ;;
  esac
done

programs="QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY"

# ---------------------------------------------------------------- the build

build_programs() {
  if [ -z "$build" ]; then
    build="$top/build-release"
    "$top/scripts/deps.sh" build
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF \
      >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
  fi
  [ -f "$build/CMakeCache.txt" ] || { echo "release.sh: $build is not a CMake build folder" >&2; exit 1; }
}

# The CMake install of the build in $stage/tree, the programs stripped.
stage_tree() {
  tree="$stage/tree"
  cmake --install "$build" --prefix "$tree" >"$stage/install.log" 2>&1 || {
    cat "$stage/install.log" >&2
    exit 1
  }
  for p in $programs; do
    [ -x "$tree/bin/$p" ] || { echo "release.sh: $build has no $p" >&2; exit 1; }
    strip --strip-all "$tree/bin/$p"
  done
  version=$("$tree/bin/QAX_FC" --version | sed -n 's/^version //p')
  [ -n "$version" ] || { echo "release.sh: QAX_FC --version names no version" >&2; exit 1; }
  arch=$(dpkg --print-architecture 2>/dev/null || uname -m)
}

# What both artefacts carry beside the programs and the data.
add_extras() {
  doc=$1
  mkdir -p "$doc/examples"
  cp "$top/README.md" "$doc/README.md"
  cp "$top/packaging/copyright" "$doc/copyright"
  cp "$top/packaging/tarnwick.logrotate" "$top/packaging/tarnwick-nightly@.service" \
    "$top/packaging/tarnwick-nightly@.timer" "$doc/examples/"
}

# ---------------------------------------------------------------- the artefacts

make_tarball() {
  name="tarnwick-$version"
  root="$stage/tar/$name"
  mkdir -p "$root/bin" "$root/share"
  for p in $programs; do cp "$tree/bin/$p" "$root/bin/$p"; done
  cp -R "$tree/share/tarnwick" "$root/share/tarnwick"
  mkdir -p "$root/share/doc/tarnwick"
  cp "$tree/share/doc/tarnwick/sysop-guide.md" "$root/share/doc/tarnwick/"
  add_extras "$root/share/doc/tarnwick"
  cp "$top/scripts/install.sh" "$root/install.sh"
  chmod 755 "$root/install.sh"
  file="$out/$name-linux-$arch.tar.gz"
  level=9
  [ "$fast" = 0 ] || level=1
  (cd "$stage/tar" && tar --owner=0 --group=0 --numeric-owner -cf - "$name") | gzip -n "-$level" >"$file.new"
  mv -f "$file.new" "$file"
  echo "$file"
}

make_deb() {
  pkg="$stage/deb"
  mkdir -p "$pkg/DEBIAN" "$pkg/usr/lib/tarnwick" "$pkg/usr/share" "$pkg/usr/sbin" "$pkg/lib/systemd/system"
  for p in $programs; do install -m 755 "$tree/bin/$p" "$pkg/usr/lib/tarnwick/$p"; done
  cp -R "$tree/share/tarnwick" "$pkg/usr/share/tarnwick"
  install -m 644 "$top/scripts/install.sh" "$pkg/usr/share/tarnwick/install.sh"
  install -m 755 "$top/packaging/tarnwick-install" "$pkg/usr/sbin/tarnwick-install"
  mkdir -p "$pkg/usr/share/doc/tarnwick"
  cp "$tree/share/doc/tarnwick/sysop-guide.md" "$pkg/usr/share/doc/tarnwick/"
  add_extras "$pkg/usr/share/doc/tarnwick"
  install -m 644 "$top/packaging/tarnwick-nightly@.service" "$top/packaging/tarnwick-nightly@.timer" \
    "$pkg/lib/systemd/system/"
  # The libraries the programs need, as Debian names them.
  mkdir -p "$stage/shlibs/debian"
  printf 'Source: tarnwick\n\nPackage: tarnwick\nArchitecture: any\n' >"$stage/shlibs/debian/control"
  depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O $(for p in $programs; do printf ' -e%s' "$pkg/usr/lib/tarnwick/$p"; done) \
    2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
  cat >"$pkg/DEBIAN/control" <<EOF
Package: tarnwick
Version: $version
Architecture: $arch
Maintainer: The Tarnwick Developers <sysop@localhost>
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: FreeCell tournament door for bulletin-board systems
 A door game for Linux BBSs: callers play FreeCell for wealth in a
 tournament of a number of days, with listings, bulletins, web standings
 and leagues of BBSs that swap players and messages over FidoNet netmail.
 tarnwick-install lays out a door folder for the BBS's user.
EOF
  find "$pkg" -type d -exec chmod 755 {} +
  file="$out/tarnwick_${version}_$arch.deb"
  compress="-Zxz"
  [ "$fast" = 0 ] || compress="-Zgzip -z1"
  dpkg-deb --root-owner-group $compress --build "$pkg" "$file.new" >/dev/null
  mv -f "$file.new" "$file"
  echo "$file"
}

# The Windows zip, made by its own script from the cross-build.
make_windows_zip() {
  "$top/scripts/release-windows.sh" >/dev/null
  zip=$(ls "$top/build-windows/"tarnwick-*-win64.zip | tail -n 1)
  cp "$zip" "$out/"
  echo "$out/$(basename "$zip")"
}

# ---------------------------------------------------------------- the run

build_programs
stage=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-release.XXXXXX")
trap 'rm -rf "$stage"' EXIT
trap 'exit 1' INT TERM
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage_tree
make_tarball
make_deb
[ "$windows" = 0 ] || make_windows_zip
