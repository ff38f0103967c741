#!/usr/bin/env bash
# Runs the same links with the estimating receiver and with the genie and
# prints one line per link, so that a link the estimating receiver loses (its
# decoded errors far above the genie's) stands out; a summary per Es/N0 ends
# the output. Es/N0 steps through 11..15 dB from link to link.
# Usage: scripts/receiver_vs_genie.sh [channel poor] [links 100] [first seed 2000] [mode long]
# (needs build/cli/hfwsim).
set -euo pipefail
cd "$(dirname "$0")/.."
ch="${1:-poor}"; n="${2:-100}"; base="${3:-2000}"; mode="${4:-long}"
sim=build/cli/hfwsim
errors() { sed -n 's/.*decoded: [0-9]* data bits, \([0-9]*\) errors.*/\1/p'; }
echo "channel mode EsNodB seed channelSeed coherent genie"
for ((i = 0; i < n; i++)); do
  s=$((base + i)); cs=$((base + 7919 * i + 13)); e=$((11 + i % 5))
  a=(link --modointer "$mode" --channel "$ch" --EsNodB "$e" --seed "$s" --channelSeed "$cs")
  c=$("$sim" "${a[@]}" --receiver coherent | errors)
  g=$("$sim" "${a[@]}" --receiver genie | errors)
  flag=""; if ((c >= 100 * (g + 1))); then flag="  <- 100 times the genie errors"; fi
  echo "$ch $mode $e $s $cs $c $g$flag"
done | tee /dev/stderr | awk '{N[$3]++; C[$3] += $6; G[$3] += $7; if ($8 != "") bad++}
  END {for (e in N) printf "%s dB: %d links, decoded errors coherent %d, genie %d\n", e, N[e], C[e], G[e];
       printf "links with 100 times the genie errors: %d\n", bad}'
