#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/deps.sh [build|test|bench|windows]   (strace: the kill-anywhere test and the benchmarks'
# system call counts; windows: the cross-build for Windows and Wine, which test also takes)
set -eu
kind=${1:-test}
pkgs="g++ cmake ninja-build pkg-config libzip-dev libsodium-dev nlohmann-json3-dev"
if [ "$kind" = test ] || [ "$kind" = bench ]; then
  pkgs="$pkgs libgtest-dev libgmock-dev libvterm-dev zip unzip binkd crashmail tidy clang libclang-rt-14-dev dpkg-dev strace"
fi
if [ "$kind" = test ] || [ "$kind" = windows ]; then
  pkgs="$pkgs g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest dpkg-dev autoconf automake libtool faketime zip"
fi
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "Please install as root:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq </dev/null
$SUDO apt-get install -y -qq --no-install-recommends $missing </dev/null
