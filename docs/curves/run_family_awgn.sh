#!/bin/bash
# White noise, each waveform against its ideal coded curve (ideal_awgn_long_w<W>_K<K>.csv,
# for 5 and 6 code_awgn_long_K<K>.csv): the estimating receiver (coherent; max-log
# demapper, or DEMAPPER=exact), 'long' interleaver, K = 7 or 9 (first argument), at the
# SNR point on the 0.25 dB grid at most 0.5 dB above the ideal curve's 1e-5; a point
# stops at 200 decoded errors or 100 links (150 for waveform 5, 600 with K = 9).
# Waveform 6 is decoded_awgn_coherent_K<K>.csv (run_decoded.sh).
cd "$(dirname "$0")/../.."
BIN=${HFWSIM:-build/cli/hfwsim}
K=${1:-7}
D=${DEMAPPER:-maxlog}
declare -A P7=([5]="3" [7]="10.75" [8]="13.25" [9]="16" [10]="18.75")
declare -A P9=([5]="2.75" [7]="10.25" [8]="12.75" [9]="15.5" [10]="18")
if [ "$K" = 7 ]; then WAVEFORMS=${WAVEFORMS:-5 7 8 9 10}; else WAVEFORMS=${WAVEFORMS:-5 7 8 9 10}; fi
for w in $WAVEFORMS; do
  if [ "$K" = 7 ]; then pt=${P7[$w]}; else pt=${P9[$w]}; fi
  links=100
  [ "$w" = 5 ] && links=150
  [ "$w" = 5 ] && [ "$K" = 9 ] && links=600  # few events a link at 1e-5: more links for the interval
  nice -n 19 "$BIN" sweep --channels awgn --snr "$pt" --waveform $w --modointer long --codLength $K \
    --demapper $D --target-errors 200 --links $links --threads 1 --quiet \
    --csv docs/curves/family_awgn_w${w}_K${K}_$D.csv
done
