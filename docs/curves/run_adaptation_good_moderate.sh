#!/bin/bash
# Coarse fading charts: every waveform on 'good' and 'moderate' (ITU-R
# mid-latitude quiet and moderate), estimating receiver with one round of
# decoder feedback, 'short' interleaver, K = 7, max-log demapper, 60 links per
# point, SNR in 2 dB steps (the plan of run_adaptation_poor.sh).
cd "$(dirname "$0")/../.."
BIN=${HFWSIM:-build/cli/hfwsim}
declare -A R=([5]="0:2:10" [6]="2:2:14" [7]="6:2:20" [8]="8:2:22" [9]="12:2:26" [10]="14:2:30")
for w in 5 6 7 8 9 10; do
  nice -n 15 "$BIN" sweep --channels good,moderate --snr ${R[$w]} --links 60 --threads 1 --quiet \
    --waveform $w --modointer short --turbo 1 --csv docs/curves/adaptation_good_moderate_w$w.csv
done
