#!/usr/bin/env bash
# Installs what the build, the tests and the demo need from Debian's packages
# (only what is missing), then configures and builds into ./build.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(build-essential cmake pkg-config octave liboctave-dev libgtest-dev libgmock-dev
          libbenchmark-dev libsleef-dev openmpi-bin libopenmpi-dev octave-parallel file
          clang libclang-rt-14-dev gnuplot-nox libfftw3-dev libeigen3-dev libitpp-dev libfec-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

echo "== configuring and building"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" > build.log 2>&1 || { cat build.log; exit 1; }
cmake --build build -j"$(nproc)" >> build.log 2>&1 || { tail -50 build.log; exit 1; }
echo "== built: $(ls build/mex | tr '\n' ' ')"
