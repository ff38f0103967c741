"""The native link and sweep from Python against hfwsim: the same options
give the same CSV rows and the same link, and a bad field the same message."""
import csv
import io
import json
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
