#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs the link demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
out="${1:-$PWD/hfw_demo_out}"
# Octave 7.3 prints a harmless "ignoring const execution_exception" line at exit.
quiet_exit() { grep -v "ignoring const execution_exception& while preparing to exit" >&2 || true; }
if [ -f toolbox/hfw_demo.m ]; then
  octave-cli --norc --no-gui --quiet --eval "addpath('$PWD/build/mex'); addpath('$PWD/toolbox'); hfw_demo('$out');" 2> >(quiet_exit)
else
  octave-cli --norc --no-gui --quiet scripts/mode_summary.m "$PWD/build/mex" 2> >(quiet_exit)
fi
