#!/bin/bash
# White-noise goodput campaign: every waveform, estimating receiver, 'short' interleaver, K = 7.
# Made with the exact demapper (the default then; --demapper exact keeps the rows).
cd "$(dirname "$0")/../.."
declare -A R=([5]="-3:1:4" [6]="0:1:7" [7]="4:1:11" [8]="7:1:15" [9]="10:1:18" [10]="12:1:21")
for w in 5 6 7 8 9 10; do
  nice -n 15 build/cli/hfwsim sweep --channels awgn --snr ${R[$w]} --links 20 --threads 1 --quiet \
    --waveform $w --modointer short --demapper exact --csv docs/curves/adaptation_awgn_w$w.csv
done
