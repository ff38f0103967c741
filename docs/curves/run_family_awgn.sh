#!/bin/bash
# White noise, each waveform against its ideal coded curve (ideal_awgn_long_w<W>_K7.csv,
# for 5 and 6 code_awgn_long_K7.csv): the estimating receiver (coherent; max-log
# demapper, or DEMAPPER=exact), 'long' interleaver, K = 7, at the SNR point on the
# 0.25 dB grid at most 0.5 dB above the ideal curve's 1e-5; a point stops at 200
# decoded errors or 100 links (150 for waveform 5).
# Waveform 6 is decoded_awgn_coherent_K7.csv (run_decoded.sh).
cd "$(dirname "$0")/../.."
BIN=${HFWSIM:-build/cli/hfwsim}
D=${DEMAPPER:-maxlog}
WAVEFORMS=${WAVEFORMS:-5 7 8 9 10}
declare -A P=([5]="3" [7]="10.75" [8]="13.25" [9]="16" [10]="18.75")
for w in $WAVEFORMS; do
  links=100
  [ "$w" = 5 ] && links=150
  nice -n 15 "$BIN" sweep --channels awgn --snr "${P[$w]}" --waveform $w --modointer long --codLength 7 \
    --demapper $D --target-errors 200 --links $links --threads 1 --quiet \
    --csv docs/curves/family_awgn_w${w}_K7_$D.csv
done
