#!/usr/bin/python3
"""What a block call costs from Python beside the same call from Octave, on
the standard workload (tests/python/octave_blocks.m "standard": the "long"
interleaver, codLength 9, oversampling 5, about 808 000 samples, channel
"ruim" at 10 dB, both receivers).

Octave saves every block's arguments once; then, in rounds, Octave times
each call (median of the repetitions) and Python times the same calls on
the same arguments, rounds alternating so that both see the same load.
Prints per block the median over rounds of each side and their ratio.

  HFW_MEX_DIR=build/mex PYTHONPATH=build/python \\
      /usr/bin/python3 bench/python_overhead.py [rounds] [repetitions]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import scipy.io

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
from test_blocks import to_python  # noqa: E402

import hfw  # noqa: E402


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    mex = os.environ.get("HFW_MEX_DIR", os.path.join(ROOT, "build", "mex"))
    with tempfile.TemporaryDirectory() as tmp:
        mat = os.path.join(tmp, "standard.mat")
        subprocess.run(["octave-cli", "--norc", "--quiet", os.path.join(ROOT, "tests", "python", "octave_blocks.m"), mex,
                        os.path.join(ROOT, "tests", "host"), mat, "standard"], check=True, capture_output=True)
        calls = to_python(scipy.io.loadmat(mat, struct_as_record=False, squeeze_me=False)["calls"])
        octave, python = {}, {}
        for _ in range(rounds):
            out = subprocess.run(["octave-cli", "--norc", "--quiet", os.path.join(HERE, "python_overhead.m"), mex, mat,
                                  str(reps)], check=True, capture_output=True, text=True).stdout
            for line in out.splitlines():
                name, t = line.split()
                octave.setdefault(name, []).append(float(t))
            for name, call in calls.items():
                fn, args = getattr(hfw, name), call["in"]
                fn(*args)
                t = []
                for _ in range(reps):
                    t0 = time.perf_counter()
                    fn(*args)
                    t.append(time.perf_counter() - t0)
                python.setdefault(name, []).append(statistics.median(t))
    print(f"{'block':16s} {'Octave ms':>10s} {'Python ms':>10s} {'Python/Octave':>14s}   "
          f"({rounds} rounds of {reps} calls each, medians; load {os.getloadavg()[0]:.1f})")
    for name in calls:
        o, p = statistics.median(octave[name]), statistics.median(python[name])
        print(f"{name:16s} {o * 1e3:10.3f} {p * 1e3:10.3f} {p / o:14.3f}")


if __name__ == "__main__":
    main()
