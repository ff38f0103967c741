#!/usr/bin/python3
"""hfw from Python: a first link, the same link block by block, and a BER sweep.

Run from the repository root after building (PYTHONPATH=build/python) or
after installing the package (docs/python.md):

    PYTHONPATH=build/python /usr/bin/python3 examples/first_link.py [output folder]
"""
import os
import sys

import numpy as np

import hfw

out = sys.argv[1] if len(sys.argv) > 1 else "hfw_python_out"
os.makedirs(out, exist_ok=True)

# A first link: one 'short' interleaver block through the ITU 'poor' channel.
if hasattr(hfw, "link"):
    r = hfw.link(channel="poor", EsNodB=15)
    print("link:", {k: r[k] for k in ("ber",) if k in r}, "decoded:", r.get("decoded"))

# The same link block by block, as an Octave script chains the blocks: the
# ITU 'poor' channel at Es/N0 15 dB, the equalising receiver, the decoder.
milstd = hfw.hfwModeSetup(dict(modointer="short", M=1, N_tlc=0, N_fixa=9, codLength=7, nFrames=1, seed=1))
shaping = dict(rolloffFactor=0.35, pulseDelay=6, oversamplingFactor=5)
tx = hfw.hfwSender(milstd, 1, 1)                        # seed 1: the bits Octave's hfwSender(m, 1, 1) draws
shaped = hfw.hfwPulseShaper(tx["MultiplexOut"], shaping)
channel = hfw.hfwHFChannel(shaped["out"], dict(profile="poor", paths=np.zeros((0, 4)), symbolRate=19200, EsNodB=15,
                                               frequencyOffset=0, seed=2), shaping)
matched = hfw.hfwMatchShaper(channel["out"], shaping)
start = hfw.hfwFrameLock(matched["out"], milstd, shaping)
eq = hfw.hfwEqualize(matched["out"], start, milstd, shaping, {})
llr = hfw.hfwSoftDemap(eq["out"], eq["noiseVar"], milstd)["llr"]
llr = hfw.hfwUnshuffle(llr, milstd)["out"]               # back to encoder order
decoded = hfw.hfwDecode(llr, milstd)["bits"]
sent = tx["BitInCodIn"][: decoded.shape[0]]
print(f"blocks: frame start {start.item():.0f}, equaliser MER {eq['mer']:.1f} dB, "
      f"{int(np.sum(decoded != sent))} decoded bit errors in {decoded.shape[0]}")

try:
    import hfw.plot
    import matplotlib
    matplotlib.use("Agg")
    hfw.plot.constellation(eq["out"], milstd["constellation"], file=os.path.join(out, "constellation.png"))
except ImportError:
    pass

# A BER sweep: decoded BER against SNR on white noise and 'poor', a few
# 'ultrashort' links a point (a minute's run: the shape, not figures to quote).
if hasattr(hfw, "sweep"):
    pts = hfw.sweep(channels=["awgn", "poor"], SNRdB=[4, 6, 8, 10, 12], links=4, targetErrors=200,
                    modointer="ultrashort", threads=os.cpu_count())
    try:
        import pandas
        print(pandas.DataFrame(pts)[["channel", "SNRdB", "links", "decodedBer", "decodedBerLow", "decodedBerHigh"]])
    except ImportError:
        print(pts)
    try:
        hfw.plot.ber(pts, file=os.path.join(out, "ber.png"))
    except (ImportError, NameError):
        pass
print("pictures in", out)
