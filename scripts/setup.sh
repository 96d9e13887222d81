#!/usr/bin/env bash
# Makes sure the Debian packages that the build, the tests and the benchmarks need are
# present. As root it installs what is missing; otherwise it prints the one apt-get line
# to run and fails.
#   setup.sh test   packages for building and testing
#   setup.sh main   the same plus the peer instrument that the benchmarks compare against
set -euo pipefail

purpose=${1:-test}
packages=(cmake make g++ g++-multilib clang libclang-rt-14-dev clang-format clang-tidy pkg-config
          libgtest-dev libbenchmark-dev
          libcairo2-dev fonts-liberation libx11-dev libxtst-dev xvfb xauth
          libsndfile1-dev libsamplerate0-dev libcli11-dev libfftw3-dev sox)
# The Windows cross-builds and wine to run their tests (wine32 is the 32-bit half, from
# Debian's i386 architecture).
packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64)
if [ "$purpose" = main ]; then
    packages+=(dpf-plugins-vst)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing Debian packages. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
fi
