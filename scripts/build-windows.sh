#!/bin/sh
# Cross-builds Tarnwick for 64-bit Windows with Debian's MinGW-w64: QAX_FC.EXE,
# PKZIP.EXE, PKUNZIP.EXE, ARTLIB.EXE and LEAGUEKEY.EXE, each one self-contained
# (no DLL beyond Windows' own), in build-windows/tarnwick/bin.
#
# Usage: scripts/build-windows.sh [--test] [--zip] [--jobs N]
#
#   --test   also build the unit tests for Windows and run them under Wine,
#            then compare the batch modes' files with the Linux build's
#            (scripts/byte-compare.sh; needs build/bin from scripts/test.sh)
#   --zip    also make the release zip build-windows/tarnwick-<version>-win64.zip
#
# Debian ships no MinGW build of libzip, libsodium or googletest: they are
# built here from Debian's own sources (the source packages of the Debian 12
# archive for libzip and libsodium, fetched with apt-get source through a
# private source list in build-windows/, and the googletest package's
# /usr/src/googletest), once, into build-windows/deps/prefix. Wine runs in its
# own prefix, build-windows/wine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-windows
jobs=$(nproc 2>/dev/null || echo 2)
run_tests=0
make_zip=0
while [ $# -gt 0 ]; do
  case "$1" in
    --test) run_tests=1; shift ;;
    --zip) make_zip=1; shift ;;
    --jobs) [ $# -ge 2 ] || { echo "build-windows.sh: --jobs needs a number" >&2; exit 2; }; jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-windows.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

"$top/scripts/deps.sh" windows
triplet=x86_64-w64-mingw32
toolchain=$top/cmake/windows-toolchain.cmake
deps=$out/deps
prefix=$deps/prefix
mkdir -p "$deps/src" "$deps/build" "$prefix"

# ---- third-party libraries, each built once (a stamp names its version)
cross_cmake() {
  src=$1
  build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTARNWICK_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; exit 1; }
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
}

# The source package of the installed -dev package's version, unpacked by
# dpkg-source (checked against its .dsc, Debian's patches applied).
debian_source() {
  name=$1
  version=$2
  apt="$deps/apt"
  if [ ! -f "$apt/sources.list" ]; then
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    cat >"$apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
  fi
  set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User=root -qq
  if [ ! -f "$apt/updated" ]; then
    apt-get "$@" update </dev/null
    touch "$apt/updated"
  fi
  rm -rf "$deps/src/$name"
  mkdir -p "$deps/src/$name"
  (cd "$deps/src/$name" && apt-get "$@" source "$name=$version" </dev/null >/dev/null) ||
    (cd "$deps/src/$name" && apt-get "$@" source "$name" </dev/null >/dev/null)
  ls -d "$deps/src/$name/$name"-*/ | head -n 1
}

# The source version of an installed package (a binary-only rebuild's +bN dropped).
installed_version() { dpkg-query -W -f='${source:Version}' "$1"; }

stamp_ok() { [ -f "$prefix/.built-$1" ] && [ "$(cat "$prefix/.built-$1")" = "$2" ]; }

started=$(date +%s)
took() { echo "  ($(($(date +%s) - started)) s so far)"; }

version=$(installed_version libzip-dev)
if ! stamp_ok libzip "$version"; then
  echo "Building libzip $version for Windows"
  src=$(debian_source libzip "$version")
  cross_cmake "$src" "$deps/build/libzip" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # A static libzip is declared so to its users (no DLL imports).
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DZIP_STATIC/' "$prefix/lib/pkgconfig/libzip.pc"
  echo "$version" >"$prefix/.built-libzip"
  took
fi

version=$(installed_version libsodium-dev)
if ! stamp_ok libsodium "$version"; then
  echo "Building libsodium $version for Windows"
  src=$(debian_source libsodium "$version")
  rm -rf "$deps/build/libsodium"
  mkdir -p "$deps/build/libsodium"
  log=$deps/build/libsodium.log
  # Debian's upstream tarball is the tagged tree: its configure is made here.
  (cd "$src" && autoreconf -fi >"$log" 2>&1) || { tail -40 "$log" >&2; exit 1; }
  (cd "$deps/build/libsodium" &&
    "$src/configure" --host=$triplet --prefix="$prefix" --disable-shared --enable-static --with-pic=no \
      CC=$triplet-gcc-posix >>"$log" 2>&1 &&
    make -j "$jobs" >>"$log" 2>&1 && make install >>"$log" 2>&1) || { tail -40 "$log" >&2; exit 1; }
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' "$prefix/lib/pkgconfig/libsodium.pc"
  echo "$version" >"$prefix/.built-libsodium"
  took
fi

version=$(installed_version googletest)
if ! stamp_ok googletest "$version"; then
  echo "Building googletest $version for Windows"
  cross_cmake /usr/src/googletest "$deps/build/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  echo "$version" >"$prefix/.built-googletest"
  took
fi

# nlohmann-json is headers only: the Debian package's own files, seen from the prefix.
version=$(installed_version nlohmann-json3-dev)
if ! stamp_ok nlohmann-json "$version"; then
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -R /usr/include/nlohmann "$prefix/include/"
  cp -R /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  echo "$version" >"$prefix/.built-nlohmann-json"
fi

# ---- Wine, in a prefix of our own (it refuses one owned by another user)
export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export HOME="${HOME:-$out}"
wine_run=$out/wine-run
cat >"$wine_run" <<EOF
#!/bin/sh
# Runs a Windows program of this build under Wine, headless.
HOME="\${HOME:-$out}" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \\
  exec wine "\$@"
EOF
chmod +x "$wine_run"

# The prefix is made once; Wine is then told never to bring it up to date
# again, which it would otherwise do (saying so on standard error) whenever
# the clock it sees moves back past its wine.inf (faketime does that).
if [ ! -f "$WINEPREFIX/.update-timestamp" ] || [ "$(cat "$WINEPREFIX/.update-timestamp")" != disable ]; then
  "$wine_run" wineboot --init >/dev/null 2>&1 || true
  wineserver --wait 2>/dev/null || true
  echo disable >"$WINEPREFIX/.update-timestamp"
fi

# ---- the programs (and, with --test, the unit tests)
# The tests are built once asked for (--test), and kept built after that.
tests=-DTARNWICK_TESTS=OFF
[ -f "$out/tarnwick/CMakeCache.txt" ] && tests=""
[ "$run_tests" = 1 ] && tests=-DTARNWICK_TESTS=ON
cmake -S "$top" -B "$out/tarnwick" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTARNWICK_WINDOWS_PREFIX="$prefix" \
  -DTARNWICK_WINE="$wine_run" -DCMAKE_BUILD_TYPE=Release $tests -DTARNWICK_BENCH=OFF >/dev/null
cmake --build "$out/tarnwick" -j "$jobs"
bin=$out/tarnwick/bin
for f in QAX_FC PKZIP PKUNZIP ARTLIB LEAGUEKEY; do
  [ -f "$bin/$f.EXE" ] || { echo "build-windows.sh: $f.EXE was not built" >&2; exit 1; }
  # Self-contained: only Windows' own DLLs are imported.
  foreign=$($triplet-objdump -p "$bin/$f.EXE" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|ws2_32|user32|advapi32|shell32|bcrypt|ntdll)\.dll$' || true)
  [ -z "$foreign" ] || { echo "build-windows.sh: $f.EXE needs $foreign" >&2; exit 1; }
done
echo "Windows programs in $bin"
took

if [ "$run_tests" = 1 ]; then
  ctest --test-dir "$out/tarnwick" --output-on-failure -j "$jobs"
  took
  # The batch modes of a three-BBS league: the Windows programs under Wine
  # store and show what the Linux build does (texts that name paths read with
  # either system's separators; see scripts/byte-compare.sh).
  linux_bin=${TARNWICK_LINUX_BIN:-$top/build/bin}
  if [ ! -x "$linux_bin/QAX_FC" ]; then
    echo "build-windows.sh: no Linux build in $linux_bin to compare with (scripts/test.sh makes one)" >&2
    exit 1
  fi
  export TARNWICK_BYTES_DIR="$out/bytes" TARNWICK_BYTES_PORTABLE=1
  "$top/scripts/byte-compare.sh" "$linux_bin" >"$out/bytes-linux.sha256"
  TARNWICK_WINE="$wine_run" "$top/scripts/byte-compare.sh" "$bin" >"$out/bytes-windows.sha256"
  if ! diff -u "$out/bytes-linux.sha256" "$out/bytes-windows.sha256"; then
    echo "build-windows.sh: the Windows build's batch runs differ from the Linux build's" >&2
    exit 1
  fi
  echo "Batch runs under Wine: $(grep -c . "$out/bytes-windows.sha256") sums, all equal to the Linux build's"
  took
fi

if [ "$make_zip" = 1 ]; then
  "$top/scripts/release-windows.sh"
fi
