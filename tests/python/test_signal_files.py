"""Signal files from Python: bursts written and decoded through both file
families, the same report as hfwsim rx, and bad files refused clearly."""
import json
import os
import subprocess

import numpy as np
import pytest

import hfw

pytestmark = pytest.mark.skipif(not hasattr(hfw, "receive"), reason="the signal files are not built")


@pytest.mark.parametrize("name, config, options, rx", [
    # two bursts, the second of another waveform and constraint length
    ("rec.sigmf-meta", dict(EsNodB=30, seed=4), dict(bursts=2, modes="short/7,9/short/9", gap=0.2, offset=(-40, 40)), {}),
    ("rec.wav", dict(EsNodB=30, waveform=10, seed=4), dict(gap=0.2, offset=25), dict(demapper="exact")),
])
def test_bursts_round_trip_without_errors(tmp_path, name, config, options, rx):
    path = str(tmp_path / name)
    wrote = hfw.write_signal(path, config, **options)
    r = hfw.receive(path, seed=4, **rx)
    assert len(r["bursts"]) == len(wrote["bursts"])
    for sent, got in zip(wrote["bursts"], r["bursts"]):
        assert (got["waveform"], got["modointer"], got["codLength"]) == (sent["waveform"], sent["modointer"], sent["codLength"])
        assert abs(got["start"] - sent["start"]) <= 2  # both at 96000 Hz here
        assert abs(got["carrierHz"] - sent["carrierHz"]) < 1
        assert got["bits"] > 0 and got["bitErrors"] == 0 and len(got["decoded"]) == got["bits"]
    # The file's rate and length are what the writer reported.
    x, info = hfw.read_signal(path)
    assert (info["sampleRate"], info["fileSamples"]) == (wrote["rate"], wrote["samples"])
    assert x.dtype == np.complex128 and len(x) == info["samples"]


def test_samples_round_trip_and_the_same_report_as_hfwsim(hfwsim, tmp_path):
    rec = str(tmp_path / "rec.sigmf")
    hfw.write_signal(rec, dict(EsNodB=25, seed=7), bursts=2, gap=0.1)
    x, info = hfw.read_signal(rec)
    # Own samples written back as SigMF come back as written (cf32).
    copy = str(tmp_path / "copy.sigmf-meta")
    hfw.write_signal(copy, x, info["rate"], centre=1e6)
    y, info2 = hfw.read_signal(copy)
    assert np.array_equal(y, x.astype(np.complex64)) and info2["centre"] == 1e6
    assert info2["meta"]["global"]["core:datatype"] == "cf32_le"
    # hfw.receive and hfwsim rx --json on one file: the same bursts and bits.
    mine = hfw.receive(copy, seed=7)
    j, b = tmp_path / "rx.json", tmp_path / "rx.bits"
    subprocess.run([hfwsim, "rx", copy, "--seed", "7", "--json", str(j), "--bits", str(b)], check=True, capture_output=True)
    theirs = json.loads(j.read_text())
    bits = b.read_text().split()
    assert len(mine["bursts"]) == len(theirs["bursts"]) == len(bits) == 2
    for m, t, line in zip(mine["bursts"], theirs["bursts"], bits):
        decoded = m.pop("decoded")
        assert m == t
        assert "".join("1" if v else "0" for v in decoded) == line
    for k in ("format", "sampleFormat", "sampleRate", "centre", "samples"):
        assert mine[k] == theirs[k], k


def test_bad_files_and_arguments_are_refused_clearly(tmp_path):
    good = str(tmp_path / "good.sigmf-meta")
    x = np.exp(2j * np.pi * 0.01 * np.arange(4000))
    hfw.write_signal(good, x, 96000)
    data = (tmp_path / "good.sigmf-data").read_bytes()
    meta = json.loads((tmp_path / "good.sigmf-meta").read_text())

    def pair(name, data_bytes, meta_obj):
        (tmp_path / (name + ".sigmf-data")).write_bytes(data_bytes)
        (tmp_path / (name + ".sigmf-meta")).write_text(json.dumps(meta_obj))
        return str(tmp_path / (name + ".sigmf-meta"))

    lying = json.loads(json.dumps(meta))
    lying["global"]["hfw:sample_count"] = 8000
    odd = json.loads(json.dumps(meta))
    odd["global"]["core:datatype"] = "ci8"
    cases = [  # (call, identifier, words the message must hold)
        (lambda: hfw.read_signal(pair("cut", data[:-3], meta)), "hfw:signal:badFile", ["cut.sigmf-data"]),
        (lambda: hfw.receive(pair("lies", data, lying)), "hfw:signal:badFile", ["8000"]),
        (lambda: hfw.read_signal(pair("odd", data, odd)), "hfw:signal:badFile", ["ci8"]),
        (lambda: hfw.receive(str(tmp_path / "missing.wav")), "hfw:signal:badFile", ["missing.wav"]),
        (lambda: hfw.write_signal(str(tmp_path / "low.wav"), x, 96000, rate=48000), "hfw:signal:badFile", ["48000"]),
        (lambda: hfw.write_signal(str(tmp_path / "w.wav"), ["a"], 96000), "hfw:signal:badArgument", ["x"]),
        (lambda: hfw.write_signal(str(tmp_path / "w.wav"), x, -1), "hfw:signal:badArgument", ["rate"]),
        (lambda: hfw.write_signal(str(tmp_path / "w.wav"), x, 96000, Rate=1), "hfw:signal:badArgument",
         ["'Rate'", "rate, centre, sampleFormat, level"]),
        (lambda: hfw.write_signal(str(tmp_path / "w.wav"), dict(EsNodb=3)), "hfw:link:badConfig", ["EsNodb"]),
        (lambda: hfw.write_signal(str(tmp_path / "w.wav"), {}, gap=(1, 0)), "hfw:signal:badArgument", ["gap"]),
        (lambda: hfw.write_signal(str(tmp_path / "w.wav"), {}, modes="short"), "hfw:signal:badArgument", ["modes"]),
        (lambda: hfw.receive(good, threshold="high"), "hfw:signal:badArgument", ["threshold", "char"]),
        (lambda: hfw.receive(good, oversamplingFactor=2.5), "hfw:link:badConfig", ["oversamplingFactor"]),
        (lambda: hfw.receive(good, demapper="max-log"), "hfw:link:badConfig",
         ["field 'demapper': must be one of 'maxlog', 'exact'; got 'max-log'"]),
        (lambda: hfw.receive(good, demapper=1), "hfw:link:badConfig", ["field 'demapper'"]),
    ]
    for k, (call, identifier, words) in enumerate(cases):
        with pytest.raises(hfw.Error) as e:
            call()
        assert e.value.identifier == identifier, (k, str(e.value))
        for w in words:
            assert w in str(e.value), (k, str(e.value))
    # A failed write leaves nothing behind.
    left = sorted(f for f in os.listdir(tmp_path) if f.startswith(("low", "w.")))
    assert left == []


@pytest.mark.slow
def test_no_leak_over_repeated_calls(tmp_path):
    """Resident memory stays flat over file calls, half of them failing."""
    import resource

    def rss_mb():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * resource.getpagesize() / 2**20

    x = np.zeros(2000, complex)
    good, cut = str(tmp_path / "g.sigmf"), str(tmp_path / "cut.sigmf")
    hfw.write_signal(cut, x, 96000)
    with open(str(tmp_path / "cut.sigmf-data"), "r+b") as f:
        f.truncate(1001)
    calls = [lambda: hfw.write_signal(good, x, 96000), lambda: hfw.read_signal(good), lambda: hfw.receive(good),
             lambda: hfw.read_signal(cut), lambda: hfw.write_signal(str(tmp_path / "low.wav"), x, 96000, rate=8000),
             lambda: hfw.receive(cut)]

    def run(n):
        for k in range(n):
            try:
                calls[k % len(calls)]()
            except hfw.Error:
                pass

    run(300)
    before = rss_mb()
    run(3000)
    grown = rss_mb() - before
    assert grown < 4, f"resident memory grew by {grown:.1f} MB over 3000 calls"
