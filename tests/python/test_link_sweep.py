"""The native link and sweep from Python against hfwsim: the same options
give the same CSV rows and the same link, and a bad field the same message."""
import csv
import io
import json
import os
import subprocess

import numpy as np
import pytest

import hfw

pytestmark = pytest.mark.skipif(not hasattr(hfw, "sweep"), reason="the chain's named values are not built")


def test_sweep_gives_hfwsims_rows(hfwsim, tmp_path):
    mine = tmp_path / "python.csv"
    theirs = tmp_path / "hfwsim.csv"
    pts = hfw.sweep(channels=["awgn", "ruim"], EsNodB=[2, 6], links=3, seed=5, modointer="ultrashort",
                    threads=2, csv=str(mine), progress=False)
    subprocess.run([hfwsim, "sweep", "--channels", "awgn,ruim", "--esno", "2,6", "--links", "3", "--seed", "5",
                    "--modointer", "ultrashort", "--threads", "1", "--csv", str(theirs), "--quiet"],
                   check=True, capture_output=True)
    assert mine.read_text() == theirs.read_text()
    # The returned columns hold the rows' values (the CSV keeps 10 digits).
    rows = list(csv.DictReader(io.StringIO(theirs.read_text())))
    for name in rows[0]:
        got = pts[name]
        for k, row in enumerate(rows):
            if isinstance(got, list):
                assert got[k] == row[name], name
            else:
                want = float(row[name])
                assert (np.isnan(want) and np.isnan(got[k])) or np.isclose(got[k], want, rtol=1e-9, atol=0), name


def test_link_and_its_messages(hfwsim, tmp_path):
    r = hfw.link(channel="awgn", EsNodB=6, modointer="ultrashort", seed=3, frequencyOffsetRange=50, startDelayRange=0.2)
    assert isinstance(r, dict) and "config" in r
    # What the link drew and what acquisition found: hfwsim's record.
    j = tmp_path / "link.json"
    subprocess.run([hfwsim, "link", "--EsNodB", "6", "--modointer", "ultrashort", "--seed", "3",
                    "--frequencyOffsetRange", "50", "--startDelayRange", "0.2", "--json", str(j)],
                   check=True, capture_output=True)
    n = json.loads(j.read_text())
    assert list(r["acquisition"]) == list(n["acquisition"])
    assert r["acquisition"]["found"] == 1
    for k, v in n["acquisition"].items():
        got = r["acquisition"][k]
        if isinstance(v, str):
            assert got == v, k
        else:
            assert np.allclose(got, v, rtol=1e-9, atol=0), k
    assert abs(r["acquisition"]["frequencyOffset"] - r["impairments"]["frequencyOffset"]) < 0.5
    with pytest.raises(hfw.Error) as e:
        hfw.link(EsNodb=3)
    out = subprocess.run([hfwsim, "link", "--EsNodb", "3"], capture_output=True, text=True)
    assert out.returncode != 0
    assert str(e.value) in out.stderr
    assert e.value.identifier == "hfw:link:badConfig"
    # hfw.config completes and checks as the link does.
    with pytest.raises(hfw.Error) as c:
        hfw.config(EsNodb=3)
    assert str(c.value) == str(e.value)
    assert hfw.config(channel="watterson-poor", seed=4) == {**hfw.config(), "channel": "ruim", "seed": 4.0,
                                                            "channelSeed": 5.0}
    for bad in (2, "yes", None, [1]):
        with pytest.raises(hfw.Error) as k:
            hfw.link(keep_records=bad)
        assert k.value.identifier == "hfw:link:badKeepRecords" and "keep_records" in str(k.value)


# Times are the only values of a link that differ from run to run.
TIMES = {"time", "seconds"}


def as_json(v):
    """The link's result as hfwsim writes it: the same named values, numbers
    exact (NaN and Inf as null, a one-element list as its number)."""
    if isinstance(v, dict):
        return {k: as_json(x) for k, x in v.items() if k not in TIMES}
    if isinstance(v, list) and not all(isinstance(x, (int, float)) or x is None for x in v):
        return [as_json(x) for x in v]
    if isinstance(v, str):
        return v
    a = np.asarray([np.nan if x is None else x for x in v] if isinstance(v, list) else v, dtype=float).ravel()
    n = [float(x) if np.isfinite(x) else None for x in a]
    return n[0] if len(n) == 1 else n


def same_values(py, oc, where):
    """The link's result from Python and from Octave: the same names and the
    same bits (Octave shows numbers as 1-by-n arrays, struct arrays as lists)."""
    if isinstance(py, dict):
        assert isinstance(oc, dict) and list(py) == list(oc), where
        for k in py:
            if k not in TIMES:
                same_values(py[k], oc[k], f"{where}.{k}")
    elif isinstance(py, list):
        oc = oc if isinstance(oc, list) else [oc]
        assert len(py) == len(oc), where
        for k, (a, b) in enumerate(zip(py, oc)):
            same_values(a, b, f"{where}[{k}]")
    elif isinstance(py, str):
        assert py == oc, where
    else:
        a, b = np.asarray(py, dtype=float).ravel(), np.asarray(oc, dtype=float).ravel()
        assert a.tobytes() == b.tobytes(), f"{where}: {a} in Python, {b} in Octave"


def test_one_link_the_same_in_three_hosts(mex_dir, hfwsim, tmp_path):
    """The same configuration and seeds give the same result record from
    Python, from Octave's hfwLink and from hfwsim (its JSON), and the same block records
    from Python and Octave: a fading channel, a carrier offset to acquire."""
    from test_blocks import same, to_python
    import json
    import scipy.io

    cfg = dict(channel="poor", EsNodB=14, modointer="ultrashort", seed=3, frequencyOffset=30, clockOffsetRange=20)
    mine = hfw.link(keep_records=True, **cfg)
    records = mine.pop("records")

    out = tmp_path / "octave.mat"
    fields = ", ".join(f"'{k}', {v!r}" if isinstance(v, str) else f"'{k}', {v}" for k, v in cfg.items())
    script = f"addpath('{mex_dir}'); r = hfwLink(struct({fields}), 1); save('-7', '{out}', 'r');"
    subprocess.run(["octave-cli", "--norc", "--quiet", "--eval", script], check=True, capture_output=True)
    theirs = to_python(scipy.io.loadmat(str(out), struct_as_record=False, squeeze_me=False,
                                        chars_as_strings=True)["r"])
    octave_records = theirs.pop("records")
    same_values(mine, theirs, "hfwLink")
    assert list(records) == list(octave_records)
    for name in records:
        same(records[name], octave_records[name], f"records.{name}")

    js = tmp_path / "link.json"
    args = [x for k, v in cfg.items() for x in (f"--{k}", str(v))]
    subprocess.run([hfwsim, "link", *args, "--json", str(js)], check=True, capture_output=True)
    assert as_json(json.loads(js.read_text())) == as_json(mine)


def test_threshold_reads_as_hfwsim(hfwsim):
    # Stored curves, a later file of longer runs over the first: hfwsim's words and values.
    curves = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs", "curves")
    files = [os.path.join(curves, f) for f in ("decoded_poor_genie_K7.csv", "decoded_poor_genie_K7_12dB.csv")]
    out = subprocess.run([hfwsim, "threshold", "--brief", *files], check=True, capture_output=True, text=True).stdout
    got = hfw.threshold(files)
    rows = [r.split("\t") for r in out.strip().split("\n")]
    assert [(t["channel"], t["text"]) for t in got] == [(r[0], r[1]) for r in rows]
    assert np.allclose([t["value"] for t in got], [float(r[3]) for r in rows], rtol=1e-9, equal_nan=True)
    # A sweep's columns; a bad option and a bad field, named.
    pts = {"channel": ["a", "a"], "SNRdB": [1.0, 2.0], "decodedBer": [1e-4, 0.0], "decodedBerLow": [1e-5, 0.0],
           "decodedBerHigh": [1e-3, 1e-5], "links": [3.0, 3.0]}
    (t,) = hfw.threshold(pts, target=1e-5)
    assert (t["where"], t["atMost"], t["high"]) == ("between", 1.0, float("inf"))
    assert t["text"].startswith("at or below ")
    for kwargs, words in [({"target": 2}, "option 'target'"), ({"axis": "snr"}, "option 'axis'")]:
        with pytest.raises(hfw.Error, match=words):
            hfw.threshold(pts, **kwargs)
    with pytest.raises(hfw.Error, match="no field 'EsNodB'"):
        hfw.threshold(pts, axis="EsNodB")
