#!/bin/sh
# The recording receiver on a long multi-burst recording: writes SECONDS
# (default 600) of bursts of every interleaver mode and constraint length,
# cycling over the WAVEFORMS (default 6), at random gaps (0.5 to 3 s) and
# carrier offsets (+-75 Hz), at ESNODB (default 15 dB), as SigMF and as a
# 16-bit WAV, then decodes each with hfwsim rx and prints what was found
# against what was sent, the time per stage, the processor time and the peak
# memory.
# Usage: bench/recording.sh [SECONDS] [WORKDIR] [ESNODB] [WAVEFORMS]
#   (from the repository root, after building; e.g. ... 600 /tmp/rec 25 "5 6 7 8 9 10")
set -eu
secs=${1:-600}
work=${2:-/tmp/hfw-recording}
esno=${3:-15}
waveforms=${4:-6}
sim=$(pwd)/build/cli/hfwsim
py=/usr/bin/python3
mkdir -p "$work" && cd "$work"
bursts=$(( (secs * 128 + 599) / 600 ))
modes=""
for m in ultrashort/7 short/9 medium/7 long/9 ultrashort/9 short/7 medium/9 long/7; do
  for w in $waveforms; do modes="$modes${modes:+,}$w/$m"; done
done
for f in rec.sigmf-meta rec.wav; do
  nice "$sim" tx --out $f --bursts $bursts --modes $modes --gap 0.5:3 --offset -75:75 --EsNodB "$esno" --seed 11 | head -1
  /usr/bin/time -f "%U s user, %S s system, %M kB peak resident" nice "$sim" rx $f --seed 11 --json $f.json | tail -1
  $py - rec.sigmf-meta $f.json <<'PY'
import json, sys
a = json.load(open(sys.argv[1]))["annotations"]
b = json.load(open(sys.argv[2]))["bursts"]
same = sum(x["hfw:waveform"] == y["waveform"] and x["hfw:modointer"] == y["modointer"] and x["hfw:codLength"] == y["codLength"] and
           x["core:sample_start"] == y["start"] and y["bitErrors"] == 0 for x, y in zip(a, b))
print("%s: %d bursts sent, %d found, %d at their start with their WID and no errors; largest carrier error %.3f Hz"
      % (sys.argv[2], len(a), len(b), same, max(abs(x["hfw:carrier_offset_hz"] - y["carrierHz"]) for x, y in zip(a, b))))
PY
done
