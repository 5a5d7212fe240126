#!/bin/sh
# Makes the Windows release: build-windows/tarnwick-<version>-win64.zip with
# the programs (QAX_FC.EXE, PKZIP.EXE, PKUNZIP.EXE, ARTLIB.EXE, LEAGUEKEY.EXE),
# the default screens, the sample QAX_FC.CFG and INTERBBS.CFG.SAMPLE, and the
# sysop guide as SYSOP-GUIDE.md, all in the zip's top folder (the door folder's
# layout). What goes in comes from the CMake install rules of the Windows
# build, which scripts/build-windows.sh makes (and runs this with --zip).
#
# Usage: scripts/release-windows.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-windows
build=$out/tarnwick
[ -f "$build/bin/QAX_FC.EXE" ] || "$top/scripts/build-windows.sh"
command -v zip >/dev/null || "$top/scripts/deps.sh" windows

version=$(sed -n 's/^project(tarnwick VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name=tarnwick-$version-win64
stage=$out/release/$name
rm -rf "$out/release"
mkdir -p "$stage"
cmake --install "$build" --prefix "$out/release/install" >"$out/release/install.log" 2>&1 ||
  { cat "$out/release/install.log" >&2; exit 1; }
cp "$out/release/install/bin/"*.EXE "$stage/"
cp "$out/release/install/share/tarnwick/"* "$stage/"
cp "$out/release/install/share/doc/tarnwick/sysop-guide.md" "$stage/SYSOP-GUIDE.md"
# The sample configuration with Windows folders (C:\ftn for the mailer's).
sed -e 's|^BBSDir \./$|BBSDir .\\|' -e 's|/var/spool/ftn/\([a-z]*\)/$|C:\\ftn\\\1\\|' \
  "$out/release/install/share/tarnwick/QAX_FC.CFG" >"$stage/QAX_FC.CFG"
# Symbols are of no use to a sysop; the programs shrink by half without them.
for f in "$stage"/*.EXE; do x86_64-w64-mingw32-strip "$f"; done

# What the guide's table says the zip holds.
for f in QAX_FC.EXE PKZIP.EXE PKUNZIP.EXE ARTLIB.EXE LEAGUEKEY.EXE QAX_FC.CFG INTERBBS.CFG.SAMPLE SYSOP-GUIDE.md \
  QAX_FC.ANS QAX_FC.ASC; do
  [ -f "$stage/$f" ] || { echo "release-windows.sh: $f is missing from the release" >&2; exit 1; }
done

# The same bytes from the same commit: fixed times, a fixed order, no extra fields.
stamp=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 1767225600)
find "$stage" -type f -exec touch -d "@$stamp" {} +
zip_file=$out/$name.zip
rm -f "$zip_file"
(cd "$stage" && LC_ALL=C ls | zip -q -X -D "$zip_file" -@)
echo "Windows release: $zip_file ($(LC_ALL=C ls "$stage" | wc -l) files)"
