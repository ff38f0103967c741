#!/usr/bin/env bash
# Installs what the build, the tests and the demo need from Debian's packages
# (only what is missing), then configures and builds into ./build.
# Usage: scripts/setup.sh [extra cmake arguments]
#   HFW_TARGETS="a b ..." builds only those targets (scripts/demo.sh builds the
#   MEX files alone: hfw_mex); the default builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(build-essential cmake pkg-config octave liboctave-dev libgtest-dev libgmock-dev
          libbenchmark-dev libsleef-dev openmpi-bin libopenmpi-dev file
          clang libclang-rt-14-dev gnuplot-nox libfftw3-dev libeigen3-dev libitpp-dev
          libsndfile1-dev libsoxr-dev nlohmann-json3-dev libboost-math-dev libcli11-dev sox
          pybind11-dev python3-pybind11 python3-dev python3-numpy python3-scipy python3-pytest python3-tqdm
          python3-matplotlib python3-pandas python3-setuptools python3-pip python3-venv)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo > /dev/null 2>&1; then
      SUDO="sudo"
    else
      echo "scripts/setup.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root; this user is not root and has no sudo. As root (for" >&2
      echo "example after 'su -'), run" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      echo "then run this command again." >&2
      exit 1
    fi
  fi
  echo "== installing ${#missing[@]} Debian packages and what they need (several minutes on a fresh system): ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

started=$SECONDS
echo "== configuring (log: build.log)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" > build.log 2>&1 || { cat build.log; exit 1; }

targets=()
for t in ${HFW_TARGETS:-}; do targets+=(--target "$t"); done
echo "== building ${HFW_TARGETS:-everything} on $(nproc) cores (log: build.log)"
# One line per compiled file, or one line rewritten in place on a terminal.
if [ -t 1 ]; then tty=1; else tty=0; fi
set +e
cmake --build build -j"$(nproc)" "${targets[@]}" 2>&1 | tee -a build.log |
  awk -v tty="$tty" '
    /^\[ *[0-9]+%\] / {
      line = $0
      sub(/Building CXX object /, "", line)
      sub(/CMakeFiles\/[^\/]*\.dir\//, "", line)
      sub(/\.o$/, "", line)
      if (tty) { printf "\r\033[K  %s", substr(line, 1, 100); fflush() }
      else { print "  " line; fflush() }
    }
    END { if (tty) printf "\n" }'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "== build failed; the last lines of build.log:" >&2
  tail -50 build.log >&2
  exit "$status"
fi
echo "== built in $((SECONDS - started)) s: $(ls build/mex | grep -c '\.mex$') MEX files in build/mex"
