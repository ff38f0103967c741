#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds the MEX files and runs
# the link demo. Usage: scripts/demo.sh [output folder, default ./hfw_demo_out]
# (relative to the folder you call it from).
set -euo pipefail
caller="$PWD"
out="${1:-hfw_demo_out}"
case "$out" in /*) ;; *) out="$caller/$out" ;; esac
cd "$(dirname "$0")/.."
HFW_TARGETS=hfw_mex bash scripts/setup.sh
# gnuplot draws the pictures; outside a UTF-8 locale it cannot convert the
# degree sign of its labels and says so for every picture.
if ! locale charmap 2>/dev/null | grep -qi 'utf-*8'; then
  if locale -a 2>/dev/null | grep -qix 'c\.utf-*8'; then export LC_ALL=C.UTF-8; fi
fi
# Octave 7.3 prints a harmless "ignoring const execution_exception" line at exit.
quiet_exit() { grep -v "ignoring const execution_exception& while preparing to exit" >&2 || true; }
echo "== running the demo (about half a minute); pictures and tables go to $out"
octave-cli --norc --no-gui --quiet --eval "addpath('$PWD/build/mex'); addpath('$PWD/toolbox'); hfw_demo('$out');" 2> >(quiet_exit)
