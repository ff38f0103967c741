# The SigMF pair written by hfw_signal_fixture, read with NumPy and Python's
# json alone: every sample as written, and the meta's rate, centre, length
# and annotations as the fixture set them.
import json
import sys

import numpy

base, n = sys.argv[1], int(sys.argv[2])
meta = json.load(open(base + ".sigmf-meta"))
x = numpy.fromfile(base + ".sigmf-data", numpy.complex64)
k = numpy.arange(n)
want = (((k % 2048) - 1024) + 1j * (((7 * k) % 4096) - 2048)) / 1024.0
g = meta["global"]
checks = [
    (g["core:datatype"] == "cf32_le", "datatype"),
    (g["core:sample_rate"] == 96000, "sample rate"),
    (g["hfw:sample_count"] == n and x.size == n, "length"),
    (meta["captures"][0]["core:frequency"] == 7070000, "centre"),
    (meta["captures"][0]["core:sample_start"] == 0, "capture start"),
    ([(a["core:sample_start"], a["core:sample_count"]) for a in meta["annotations"]] == [(10, 100), (n // 2, n // 4)],
     "annotations"),
    (x.size == n and numpy.array_equal(x, want.astype(numpy.complex64)), "samples"),
]
bad = [what for ok, what in checks if not ok]
if bad:
    print("SigMF read with NumPy differs in: " + ", ".join(bad))
    sys.exit(1)
print("SigMF pair read with NumPy and json: %d samples match" % n)
