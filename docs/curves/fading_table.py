#!/usr/bin/python3
"""Thresholds on fading from the files of run_fading_thresholds.sh: per channel
and waveform, the SNR bracket in which the decoded BER falls through 1e-5
(pooled over the two seed families of 1000 links each), or the floor the
waveform stops at; then where the best waveform changes. Prints Markdown.

A link is one interleaver block through its own fading realisation, so the
links' lost blocks are independent: the BER's 95% interval is the exact Poisson
interval of the blocks in error times the errors per such block, over the bits
(with no block in error, the block error rate's upper bound is given instead).
Usage: docs/curves/fading_table.py [--write] [directory of the files]
  --write: the tables go into docs/waveforms.md and README.md between their
  "fading threshold table" and "fading summary" markers.
"""
import csv
import os
import sys

from scipy.stats import chi2

args = [a for a in sys.argv[1:] if a != "--write"]
here = args[0] if args else os.path.dirname(os.path.abspath(__file__))
CHANNELS = ["good", "moderate", "poor"]
WAVEFORMS = [5, 6, 7, 8, 9, 10]
NAMES = {5: "BPSK", 6: "QPSK", 7: "8-PSK", 8: "16-QAM", 9: "32-QAM", 10: "64-QAM"}
TARGET = 1e-5


def rows(name):
    path = os.path.join(here, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f))


def poisson(k):
    lo = 0.0 if k == 0 else chi2.ppf(0.025, 2 * k) / 2
    return lo, chi2.ppf(0.975, 2 * k + 2) / 2


class Point:
    def __init__(self, rs, source="scan"):
        self.source = source
        self.snr = float(rs[0]["SNRdB"])
        get = lambda k: sum(int(float(r[k])) for r in rs)
        self.links, self.bits, self.errors = get("links"), get("decodedBits"), get("decodedErrors")
        self.lost, self.blocks = get("blockErrors"), get("blocks")
        self.families = len(rs)
        self.ber = self.errors / self.bits

    def text(self):
        lo, hi = poisson(self.lost)
        fam = "2 × 1000" if self.families == 2 else "%d (%s)" % (self.links, self.source)
        if self.lost == 0:
            return "%g dB: 0 errors, 0 / %s blocks lost (block error rate < %.1e)" % (self.snr, fam, hi / self.blocks)
        per = self.errors / self.lost
        return "%g dB: %.1e [%.1e, %.1e], %d / %s blocks lost" % (
            self.snr, self.ber, lo * per / self.bits, min(1.0, hi * per / self.bits), self.lost, fam)


def measured(ch, w):
    """The points run in both seed families, pooled, by SNR."""
    a = {float(r["SNRdB"]): r for r in rows("fading_%s_w%d_seed1.csv" % (ch, w))}
    b = {float(r["SNRdB"]): r for r in rows("fading_%s_w%d_seed2.csv" % (ch, w))}
    return {s: Point([a[s], b[s]]) for s in sorted(a) if s in b}


def result(ch, w):
    """(SNR text, the point above 1e-5, the point below it, where 1e-5 is reached or None)."""
    pts = measured(ch, w)
    scan = {p.snr: p for p in (Point([r]) for r in rows("fading_scan_%s_w%d.csv" % (ch, w)))}
    floor = [Point([r], "seed 3") for r in rows("fading_floor_%s_w%d.csv" % (ch, w))]
    up = None
    for snr in sorted(pts, reverse=True):  # the lowest point below 1e-5 with none above 1e-5 over it
        if pts[snr].ber >= TARGET:
            break
        up = pts[snr]
    dirty = [p for p in pts.values() if p.ber >= TARGET and (up is None or p.snr < up.snr)]
    down = max(dirty, key=lambda p: p.snr) if dirty else None
    if up and down:
        return ("**%g to %g dB**" % (down.snr, up.snr), down, up, up.snr)
    if up:
        below = [p for p in scan.values() if p.ber >= TARGET and p.snr < up.snr]
        d = max(below, key=lambda p: p.snr) if below else None
        return ("**at most %g dB**" % up.snr, d, up, up.snr) if d is None else \
            ("**%g to %g dB** (the lower point from the scan)" % (d.snr, up.snr), d, up, up.snr)
    tops = floor or [p for p in scan.values() if p.ber >= TARGET and p.links >= 100] or list(scan.values())
    if not tops and not pts:
        return ("not measured", None, None, None)
    top = max(tops + list(pts.values()), key=lambda p: (p.snr, p.links))
    if top.ber >= TARGET and (not scan or all(p.ber >= TARGET for p in scan.values() if p.snr >= top.snr)):
        return ("**not reached: a floor of %.0e**" % top.ber, top, None, None)
    clean = [p for p in scan.values() if p.ber < TARGET and p.snr > (down.snr if down else -99)]
    return ("**above %g dB** (not yet below 1e-5 in 2 × 1000 links)" % down.snr if down else "open",
            down, min(clean, key=lambda p: p.snr) if clean else None, None)


def tables():
    """(the full tables, the summary) as lists of lines."""
    full, short, best = [], [], {}
    for ch in CHANNELS:
        full += ["", "'%s':" % ch, "", "| waveform | SNR for 1e-5 | the point above 1e-5 | the point below it |",
                 "|---|---|---|---|"]
        best[ch] = {}
        for w in WAVEFORMS:
            text, p, q, reached = result(ch, w)
            if reached is not None:
                best[ch][w] = reached
            full.append("| %d (%s) | %s | %s | %s |" % (w, NAMES[w], text, p.text() if p else "—", q.text() if q else "—"))
    short += ["| SNR (dB) for 1e-5 | " + " | ".join("%d (%s)" % (w, NAMES[w]) for w in WAVEFORMS) + " |",
              "|---|" + "---|" * len(WAVEFORMS)]
    for ch in CHANNELS:
        cells = []
        for w in WAVEFORMS:
            text, p, q, reached = result(ch, w)
            if reached is not None:
                cells.append(("%g%s to %g" % (p.snr, "*" if p.families < 2 else "", q.snr)) if p else "at most %g" % q.snr)
            elif p is not None and q is None and "floor" in text:
                cells.append("floor %.0e at %g" % (p.ber, p.snr))
            elif p is not None:
                cells.append("above %g" % p.snr)
            else:
                cells.append("—")
        short.append("| '%s' | %s |" % (ch, " | ".join(cells)))
    notes = []
    if any("*" in l for l in short[2:]):
        notes.append("\\* the point above 1e-5 from the scan only (150 links).")
    if any("| —" in l for l in short[2:]):
        notes.append("'—': not measured.")
    short += (["", " ".join(notes)] if notes else []) + ["", "The best waveform at 1e-5 (the highest data rate whose bracket's upper point is reached):", ""]
    for ch in CHANNELS:
        steps, top = [], 0
        for s in sorted(set(best[ch].values())):
            w = max(x for x, u in best[ch].items() if u <= s)
            if w > top:
                steps.append("from %g dB %d (%s)" % (s, w, NAMES[w]))
                top = w
        short.append("- '%s': %s" % (ch, ", ".join(steps) if steps else "none reaches 1e-5"))
    return full[1:] + ["", "In short:", ""] + short, short


def splice(path, marker, lines):
    text = open(path).read().split("\n")
    a = next(i for i, l in enumerate(text) if l.startswith("<!-- %s" % marker))
    b = next(i for i, l in enumerate(text) if l.startswith("<!-- end of %s" % marker))
    open(path, "w").write("\n".join(text[:a + 1] + lines + text[b:]))


def main():
    full, short = tables()
    if "--write" in sys.argv:
        splice(os.path.join(here, "..", "waveforms.md"), "fading threshold table", full)
        splice(os.path.join(here, "..", "..", "README.md"), "fading summary", short)
    else:
        print("\n".join(full))


if __name__ == "__main__":
    main()
