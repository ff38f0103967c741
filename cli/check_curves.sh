#!/bin/sh
# Reruns a few points of the stored decoded curves (docs/curves/decoded_*.csv)
# with another seed family and fewer links, and checks that each rerun's 95%
# interval of the decoded BER overlaps the stored point's: a receiver, decoder
# or channel change that moves a curve by more than its intervals fails here.
#   check_curves.sh <hfwsim> <docs/curves> <work folder>
set -eu
HFWSIM=$1
CURVES=$2
WORK=$3
mkdir -p "$WORK"
status=0
# file  channel  SNR  receiver  K  links
while read -r file channel snr receiver K links turbo; do
  out="$WORK/$file"
  "$HFWSIM" sweep --modointer long --quiet --threads 2 --seed 2 --channels "$channel" --snr "$snr" \
    --receiver "$receiver" --turbo "${turbo:-0}" --codLength "$K" --links "$links" --csv "$out" >/dev/null
  # Columns: SNRdB is 11, decodedErrors 15, decodedBer 17, its interval 18 and 19.
  stored=$(awk -F, -v c="$channel" -v s="$snr" 'NR > 1 && $1 == c && $11 + 0 == s + 0 { print $17, $18, $19 }' "$CURVES/$file")
  rerun=$(awk -F, 'NR == 2 { print $17, $18, $19, $15 }' "$out")
  if [ -z "$stored" ]; then
    echo "no point $channel at $snr dB in $file"; status=1; continue
  fi
  if echo "$stored $rerun" | awk '{ exit !($3 >= $5 && $6 >= $2) }'; then
    echo "ok   $file $channel $snr dB: stored $stored, rerun $rerun"
  else
    echo "FAIL $file $channel $snr dB: stored $stored, rerun $rerun (intervals apart)"; status=1
  fi
done <<POINTS
decoded_awgn_genie_K7.csv awgn 6 genie 7 20
decoded_awgn_coherent_K7.csv awgn 5.5 coherent 7 20
decoded_poor_coherent_K9.csv poor 12 coherent 9 12
decoded_poor_genie_K9.csv poor 11 genie 9 12
decoded_poor_turbo_K7.csv poor 11 coherent 7 12 2
POINTS
exit $status
