#!/bin/sh
# The 'poor' points with decoder feedback at 1 000 links and more: long
# interleaver, two rounds of feedback, estimating receiver, SNR 9.1, 10.1 and
# 11.1 dB, seed families 4242 and 777, run in chunks of 25 links (each chunk a
# file, so a campaign can stop and go on) by bench/lost_blocks, which runs the
# genie on every link above 1e-2 to tell a lost block from a hard channel, and
# pooled by bench/pool_links into decoded_poor_turbo_K<K>_campaign.csv.
# Usage (from the repository root, after building): docs/curves/run_poor_campaign.sh K LINKS [WORK]
#   K: 7 or 9; LINKS: links per seed family and point (a multiple of 25).
# Impaired links (carrier, drift, clock, start) for the tolerance figures:
#   IMPAIRED=1 docs/curves/run_poor_campaign.sh 7 LINKS WORK  (10.1 dB only; not pooled here)
set -eu
K=$1; LINKS=$2; WORK=${3:-campaign}
B=${LOST_BLOCKS:-build/bench/lost_blocks}
IMP=""; SNRS="9.1 10.1 11.1"; TAG=K$K
if [ "${IMPAIRED:-0}" = 1 ]; then
  IMP="--frequencyOffsetRange 75 --frequencyDriftRange 1 --clockOffsetRange 100 --startDelayRange 0.5"
  SNRS=10.1; TAG=K${K}imp
fi
mkdir -p "$WORK/$TAG"
first=1
while [ "$first" -le "$LINKS" ]; do
  last=$((first + 24))
  for snr in $SNRS; do
    for seed in 4242 777; do
      f="$WORK/$TAG/${TAG}_snr${snr}_seed${seed}_links${first}-${last}.txt"
      [ -s "$f" ] && grep -q "^# point" "$f" && continue
      "$B" --channel poor --snr "$snr" --links "$last" --first "$first" --seed "$seed" \
        --codLength "$K" --turbo 2 --every $IMP > "$f.part" && mv "$f.part" "$f"
    done
  done
  first=$((last + 1))
done
[ -n "$IMP" ] || build/bench/pool_links "$WORK/$TAG"/*.txt > "docs/curves/decoded_poor_turbo_K${K}_campaign.csv"
