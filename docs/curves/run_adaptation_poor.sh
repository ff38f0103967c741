#!/bin/bash
# Coarse fading chart: every waveform on 'poor' (ITU-R mid-latitude disturbed),
# estimating receiver with one round of decoder feedback, 'short' interleaver,
# K = 7, 60 links per point, SNR in 2 dB steps.
# Made with the exact demapper (the default then).
cd "$(dirname "$0")/../.."
declare -A R=([5]="0:2:12" [6]="4:2:16" [7]="8:2:22" [8]="10:2:24" [9]="14:2:28" [10]="16:2:30")
for w in 5 6 7 8 9 10; do
  nice -n 15 build/cli/hfwsim sweep --channels poor --snr ${R[$w]} --links 60 --threads 1 --quiet \
    --waveform $w --modointer short --turbo 1 --demapper exact --csv docs/curves/adaptation_poor_w$w.csv
done
