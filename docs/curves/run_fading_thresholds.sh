#!/bin/bash
# The SNR for a decoded BER of 1e-5 on fading, per waveform and channel, for the
# coarse charts' configuration: estimating receiver with one round of decoder
# feedback (turbo 1), 'short' interleaver, K = 7, max-log demapper; every link
# one interleaver block (0.9 s) through its own fading realisation.
#   scan:    every waveform on 'good', 'moderate' and 'poor', SNR in 4 dB steps
#            from its coarse chart's step upwards, at most 150 links a point
#            (a point stops at 4000 decoded errors: a few lost blocks);
#   bracket CHANNEL WAVEFORM SNR...: the points around a threshold, 1000 links
#            each in two seed families (--seed 1 and --seed 2).
#   floor CHANNEL WAVEFORM SNR: a waveform whose lost blocks stay at every SNR of
#            its scan: 300 links at the top of its scan (--seed 3).
# Files: fading_scan_<channel>_w<W>.csv, fading_<channel>_w<W>_seed<S>.csv,
# fading_floor_<channel>_w<W>.csv
# (bracket points appended as they are run).
cd "$(dirname "$0")/../.."
BIN=${HFWSIM:-build/cli/hfwsim}
T=${THREADS:-2}
common() {
  echo --modointer short --codLength 7 --turbo 1 --receiver coherent --demapper maxlog --threads $T --quiet
}
case "$1" in
  scan)
    declare -A R=([5]="4:4:32" [6]="8:4:36" [7]="12:4:40" [8]="16:4:44" [9]="20:4:48" [10]="24:4:52")
    for ch in ${CHANNELS:-good moderate poor}; do
      for w in ${WAVEFORMS:-5 6 7 8 9 10}; do
        nice -n 19 "$BIN" sweep --channels $ch --snr ${R[$w]} --waveform $w $(common) \
          --links 150 --target-errors 4000 --seed 1 --csv docs/curves/fading_scan_${ch}_w$w.csv
      done
    done ;;
  bracket)
    ch=$2 w=$3
    shift 3
    for snr in "$@"; do
      for s in 1 2; do
        f=docs/curves/fading_${ch}_w${w}_seed$s.csv
        tmp=$(mktemp)
        nice -n 19 "$BIN" sweep --channels $ch --snr $snr --waveform $w $(common) --links 1000 --seed $s --csv $tmp
        if [ -s "$f" ]; then tail -n +2 $tmp >> $f; else cp $tmp $f; fi
        rm -f $tmp
      done
    done ;;
  floor)
    ch=$2 w=$3 snr=$4
    nice -n 19 "$BIN" sweep --channels $ch --snr $snr --waveform $w $(common) --links 300 --seed 3 \
      --csv docs/curves/fading_floor_${ch}_w$w.csv ;;
  check)
    # A few stored points rerun with another seed family (--seed 4, 300 links): the
    # block error rate's 95% interval must overlap the stored one's, else the
    # receiver has moved these figures.
    status=0
    while read -r file ch w snr; do
      tmp=$(mktemp)
      nice -n 19 "$BIN" sweep --channels $ch --snr $snr --waveform $w $(common) --links 300 --seed 4 --csv $tmp
      # Columns: SNRdB 11, blocks 20, blockErrors 21, bler 22, its interval 23 and 24.
      stored=$(awk -F, -v s="$snr" 'NR > 1 && $11 + 0 == s + 0 { print $21 "/" $20, $23, $24 }' docs/curves/$file)
      rerun=$(awk -F, 'NR == 2 { print $21 "/" $20, $23, $24 }' $tmp)
      rm -f $tmp
      if [ -n "$stored" ] && echo "$stored $rerun" | awk '{ exit !($3 >= $5 && $6 >= $2) }'; then
        echo "ok   $file $snr dB: stored $stored, rerun $rerun"
      else
        echo "FAIL $file $snr dB: stored $stored, rerun $rerun"; status=1
      fi
    done <<POINTS
fading_good_w7_seed1.csv good 7 24
fading_floor_good_w10.csv good 10 52
fading_floor_poor_w9.csv poor 9 48
fading_poor_w6_seed1.csv poor 6 22
fading_floor_poor_w8.csv poor 8 44
POINTS
    exit $status ;;
  *) echo "usage: $0 scan | bracket CHANNEL WAVEFORM SNR... | floor CHANNEL WAVEFORM SNR | check" >&2; exit 2 ;;
esac
