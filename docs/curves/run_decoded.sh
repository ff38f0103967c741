#!/bin/sh
# The decoded curves of docs/curves: one hfwsim sweep per file (the command of
# each is also in docs/curves/README.md). Run from the repository root after
# building hfwsim; HFWSIM, THREADS and MPI (a launcher prefix, such as
# "mpirun -np 2") may be set. Long interleaver, one
# interleaver block (about 8.2 s of signal) per link, L = 5.
set -e
S=${HFWSIM:-build/cli/hfwsim}
T=${THREADS:-1}
D=docs/curves
FADE="--target-errors 30 --min-seconds 600 --links ${FADE_LINKS:-150}"
AWGN="--target-errors 200 --links 200"
run() { out=$1; shift; $MPI "$S" sweep --modointer long --quiet --threads "$T" "$@" --csv "$D/$out"; }
case "${1:-all}" in
  poor-coherent|all)
    run decoded_poor_coherent_K7.csv --channels poor --snr 11,12,13 --receiver coherent --codLength 7 $FADE
    run decoded_poor_coherent_K9.csv --channels poor --snr 11,12,13 --receiver coherent --codLength 9 $FADE ;;
esac
case "${1:-all}" in
  poor-genie|all)
    run decoded_poor_genie_K7.csv --channels poor --snr 11,12,13 --receiver genie --codLength 7 $FADE
    run decoded_poor_genie_K9.csv --channels poor --snr 11,12,13 --receiver genie --codLength 9 $FADE ;;
esac
case "${1:-all}" in
  good-moderate|all)
    run decoded_good_moderate_coherent_K7.csv --channels good,moderate --snr 11,12,13,15,17 --receiver coherent --codLength 7 $FADE
    run decoded_good_moderate_coherent_K9.csv --channels good,moderate --snr 11,12,13,15,17 --receiver coherent --codLength 9 $FADE ;;
esac
case "${1:-all}" in
  awgn|all)
    for r in genie coherent; do
      run decoded_awgn_${r}_K7.csv --channels awgn --snr 5.5,6,6.5,7 --receiver $r --codLength 7 $AWGN
      run decoded_awgn_${r}_K9.csv --channels awgn --snr 5,5.5,6,6.5 --receiver $r --codLength 9 $AWGN
    done ;;
esac
case "${1:-all}" in
  good-moderate-genie|all)
    run decoded_good_moderate_genie_K7.csv --channels good,moderate --snr 13 --receiver genie --codLength 7 $FADE ;;
esac
case "${1:-all}" in
  poor-genie-K9-11dB|all)
    # The K = 9 genie point at the 11 dB target, 2400 s of signal (its first 72 links are those of decoded_poor_genie_K9.csv).
    run decoded_poor_genie_K9_11dB.csv --channels poor --snr 11 --receiver genie --codLength 9 --target-errors 30 --min-seconds 2400 --links 400 ;;
esac
case "${1:-all}" in
  poor-genie-K7-12dB|all)
    # The K = 7 genie point at 12 dB, 2400 s of signal (its first 72 links are those of decoded_poor_genie_K7.csv).
    run decoded_poor_genie_K7_12dB.csv --channels poor --snr 12 --receiver genie --codLength 7 --target-errors 30 --min-seconds 2400 --links 400 ;;
esac
case "${1:-all}" in
  poor-turbo|all)
    # The iterative receiver: two rounds of decoder feedback into the estimating equaliser.
    run decoded_poor_turbo_K7.csv --channels poor --snr 9.5,10,10.5,11,11.5,12 --receiver coherent --turbo 2 --codLength 7 $FADE
    run decoded_poor_turbo_K9.csv --channels poor --snr 9.5,10,10.5,11,11.5,12 --receiver coherent --turbo 2 --codLength 9 $FADE ;;
esac
case "${1:-all}" in
  poor-genie-turbo|all)
    # The same feedback with the true channel: what is left of the estimation loss.
    run decoded_poor_genie_turbo_K7.csv --channels poor --snr 10.5,11 --receiver genie --turbo 2 --codLength 7 $FADE
    run decoded_poor_genie_turbo_K9.csv --channels poor --snr 10.5,11 --receiver genie --turbo 2 --codLength 9 $FADE ;;
esac
case "${1:-all}" in
  good-moderate-turbo|all)
    # The iterative receiver on the slower-fading conditions.
    run decoded_good_moderate_turbo_K7.csv --channels good,moderate --snr 11,12,13,15 --receiver coherent --turbo 2 --codLength 7 $FADE
    run decoded_good_moderate_turbo_K9.csv --channels good,moderate --snr 11,12,13,15 --receiver coherent --turbo 2 --codLength 9 $FADE ;;
esac
case "${1:-all}" in
  poor-turbo-K9-low|all)
    # K = 9 with feedback is below 1e-5 at 9.5 dB already: two lower points.
    run decoded_poor_turbo_K9_low.csv --channels poor --snr 8.5,9 --receiver coherent --turbo 2 --codLength 9 $FADE ;;
esac
