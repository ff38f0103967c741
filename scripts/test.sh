#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test:
# C++ unit tests and the host tests that call the MEX files from Octave.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
