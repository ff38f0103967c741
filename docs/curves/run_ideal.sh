#!/bin/bash
# The ideal coded curves of the constellations (hfwcodeber --waveform): code,
# interleaver, mapping and scrambling of each waveform, exact LLRs with the
# noise level known, 'long' interleaver, K = 7 and 9, points 0.25 dB apart around
# 1e-5 (each point reproducible alone: its seeds depend on the seed, K and its
# Eb/N0 only). BPSK and Gray QPSK (waveforms 5 and 6) are antipodal
# components: their ideal curve on the Eb/N0 axis is code_awgn_long_K<K>.csv.
cd "$(dirname "$0")/../.."
BIN=${HFWCODEBER:-build/cli/hfwcodeber}
run() {  # waveform K range events max-bits
  nice -n 15 "$BIN" --waveform $1 --K $2 --mode long --ebno $3 --events $4 --max-bits $5 --threads 1 --seed 1 \
    > docs/curves/ideal_awgn_long_w$1_K$2.csv
}
run 7 7 7:0.25:8.5 50 3e8
run 8 7 8.5:0.25:9 30 2e8
run 9 7 10.25:0.25:10.75 30 2e8
run 10 7 12:0.25:12.5 30 2e8
run 7 9 7.25:0.25:7.75 30 2e8
run 8 9 8.25:0.25:8.75 30 2e8
run 9 9 10:0.25:10.5 30 2e8
run 10 9 11.75:0.25:12.25 30 2e8
