#!/bin/sh
# hfwsim tx / rx on files, with third-party tools:
#   round  every waveform (5..10), interleaver mode and constraint length
#          through each format (SigMF, WAV int16, WAV float, FLAC) at 30 dB:
#          every burst found, its WID read, zero errors;
#   sox    a WAV written by hfw changed by sox (rate there and back, speed for
#          a 30 ppm clock, gain -6 dB, white noise mixed in) decodes with zero
#          errors, and soxi reports the file as written;
#   numpy  a SigMF pair read with NumPy and json matches what hfw wrote.
# Usage: check_files.sh MODE HFWSIM WORKDIR [FIXTURE]
set -eu
mode=$1 hfwsim=$2 work=$3 fixture=${4:-}
py=/usr/bin/python3
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# expect JSON MODES: rx's report has these bursts (mode/K, or waveform/mode/K
# where the item names one, in order), each with zero bit errors.
expect() {
  $py - "$1" "$2" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
want = sys.argv[2].split(",")
got = [("%d/" % b["waveform"] if w.count("/") == 2 else "") + "%s/%d" % (b["modointer"], b["codLength"])
       for w, b in zip(want, r["bursts"])]
bad = [b for b in r["bursts"] if b["bitErrors"] != 0 or b["bits"] == 0]
if got != want or bad:
    print("%s: found %s, expected %s; bursts with errors: %s" % (sys.argv[1], got, want, [b["burst"] for b in bad]))
    sys.exit(1)
print("%s: %d bursts as sent, %d bits, no errors" % (sys.argv[1], len(got), sum(b["bits"] for b in r["bursts"])))
PY
}

case $mode in
round)
  # Each waveform, each interleaver mode and each constraint length at least once.
  all=5/ultrashort/7,6/ultrashort/9,7/short/7,8/short/9,9/medium/7,10/medium/9,5/long/7,6/long/9
  for f in rt.sigmf-meta rt16.wav rtf.wav rt.flac; do
    extra=""
    [ "$f" = rtf.wav ] && extra="--sample-format float"
    "$hfwsim" tx --out "$f" --bursts 8 --modes $all --EsNodB 30 --offset -75:75 --gap 0.1:0.5 $extra > tx.txt \
      || fail "tx $f"
    "$hfwsim" rx "$f" --seed 1 --json rx.json > rx.txt || fail "rx $f"
    expect rx.json $all || fail "round trip $f"
    # The length the file's own header or meta gives is the length written.
    n=$(sed -n 's/^wrote [^:]*: \([0-9]*\) samples.*/\1/p' tx.txt)
    case $f in
      *.sigmf-meta) m=$($py -c "import json;print(json.load(open('rt.sigmf-meta'))['global']['hfw:sample_count'])") ;;
      *) m=$(soxi -s "$f") ;;
    esac
    [ "$n" = "$m" ] || fail "$f: tx wrote $n samples, the file says $m"
  done
  ;;
sox)
  modes=short/7,medium/9
  "$hfwsim" tx --out base.wav --bursts 2 --modes $modes --EsNodB 30 --offset -75:75 --gap 0.3 > tx.txt || fail tx
  n=$(sed -n 's/^wrote [^:]*: \([0-9]*\) samples.*/\1/p' tx.txt)
  for q in "-r 96000" "-c 1" "-b 16" "-s $n" "-e Signed Integer PCM"; do
    flag=${q%% *} want=${q#* }
    got=$(soxi $flag base.wav)
    [ "$got" = "$want" ] || fail "soxi $flag base.wav: '$got', expected '$want'"
    got=$(sox --i $flag base.wav)
    [ "$got" = "$want" ] || fail "sox --i $flag base.wav: '$got', expected '$want'"
  done
  "$hfwsim" tx --out float.wav --rate 192000 --sample-format float --EsNodB 30 > /dev/null || fail "tx float"
  [ "$(soxi -r float.wav)" = 192000 ] && [ "$(soxi -e float.wav)" = "Floating Point PCM" ] || fail "soxi float.wav"

  sox base.wav -r 192000 up.wav && sox up.wav -r 96000 back.wav
  sox base.wav speed.wav speed 1.00003
  sox base.wav gain.wav gain -6
  sox -n -r 96000 -c 1 -b 16 noise.wav synth "$(soxi -D base.wav)" whitenoise vol 0.02
  sox -m base.wav noise.wav noisy.wav
  for f in back.wav speed.wav gain.wav noisy.wav; do
    "$hfwsim" rx "$f" --seed 1 --json "$f.json" > "$f.txt" || fail "rx $f"
    expect "$f.json" $modes || fail "after sox: $f"
  done
  # The file at 192 kHz keeps the signal at 24 kHz (sox keeps no comment).
  "$hfwsim" rx up.wav --centre 24000 --seed 1 --json up.json > up.txt || fail "rx up.wav"
  expect up.json $modes || fail "after sox: up.wav"
  ;;
bad)
  # A file hfwsim refuses: exit 1, the message naming what is wrong, nothing written.
  refuse() {  # CODE MESSAGE COMMAND...
    code=$1 msg=$2
    shift 2
    set +e
    "$@" > out.txt 2> err.txt
    got=$?
    set -e
    [ "$got" = "$code" ] || fail "$*: exit $got, expected $code"
    grep -qF "$msg" err.txt || fail "$*: no message '$msg' in: $(cat err.txt)"
  }
  refuse 1 "a sample rate above 51840 Hz is needed" "$hfwsim" tx --out low.wav --rate 48000
  [ ! -e low.wav ] || fail "low.wav written"
  "$hfwsim" tx --out ok.sigmf-meta --EsNodB 30 > /dev/null
  head -c 1000003 ok.sigmf-data > cut.sigmf-data && cp ok.sigmf-meta cut.sigmf-meta
  refuse 1 "is truncated" "$hfwsim" rx cut.sigmf-meta
  head -c 1000000 ok.sigmf-data > short.sigmf-data && cp ok.sigmf-meta short.sigmf-meta
  refuse 1 '"hfw:sample_count" says' "$hfwsim" rx short.sigmf-meta
  sed 's/"cf32_le"/"cf32_xx"/' ok.sigmf-meta > type.sigmf-meta && cp ok.sigmf-data type.sigmf-data
  refuse 1 "which is no SigMF datatype" "$hfwsim" rx type.sigmf-meta
  refuse 1 "cannot write" "$hfwsim" rx ok.sigmf-meta --bits /nonexistent/dir/bits.txt
  refuse 2 "give one recording to decode" "$hfwsim" rx
  refuse 2 "unknown option '--bogus'" "$hfwsim" rx ok.sigmf-meta --bogus 1
  refuse 2 "expected items mode/K" "$hfwsim" tx --out x.wav --modes short
  refuse 2 "field 'waveform': must be a whole number from 5 to 10; got 11" "$hfwsim" tx --out x.wav --modes 11/short/7
  [ ! -e x.wav ] || fail "x.wav written"
  ;;
numpy)
  "$fixture" fx.sigmf-meta 100000 || fail "fixture"
  $py "$HFW_SIGNALIO_TESTS/check_sigmf_numpy.py" fx 100000 || fail "numpy"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "check_files $mode: ok"
