"""Every block from Python against the same block in Octave, bit for bit.

octave_blocks.m runs the blocks in Octave on two workloads and saves each
call's arguments and result; each call is replayed here through the module
and every field of the result must have the same shape and the same bits
(the same seeds give the same draws: the module's generator is Octave's).
"""
import os
import subprocess

import numpy as np
import pytest
import scipy.io

import hfw
from conftest import HOST_TESTS

HERE = os.path.dirname(os.path.abspath(__file__))


def to_python(v):
    """A value loaded from the MAT file as the Python caller writes it."""
    if isinstance(v, scipy.io.matlab.mat_struct):
        return {f: to_python(getattr(v, f)) for f in v._fieldnames}
    if isinstance(v, np.ndarray):
        if v.dtype.kind == "U":
            return "".join(v.ravel().tolist())
        if v.dtype == object:
            if v.size == 1 and isinstance(v.flat[0], scipy.io.matlab.mat_struct):
                return to_python(v.flat[0])
            return [to_python(x) for x in v.ravel(order="F")]
        if v.dtype == np.uint8 and v.size == 0:  # an empty char array
            return ""
    if isinstance(v, str):
        return v
    return v


def same(py, oc, where):
    """Same shape and bits; Octave stores a complex value whose imaginary
    parts all vanish as real, so such a value is compared as complex."""
    if isinstance(oc, dict):
        assert isinstance(py, dict), where
        assert list(py) == list(oc), where
        for k in oc:
            same(py[k], oc[k], f"{where}.{k}")
        return
    if isinstance(oc, str):
        assert py == oc, where
        return
    if isinstance(oc, float):
        assert isinstance(py, float) and np.float64(py).tobytes() == np.float64(oc).tobytes(), where
        return
    oc = np.asarray(oc)
    if isinstance(py, float):
        assert oc.shape == (1, 1), where
        assert np.float64(py).tobytes() == oc.astype(np.float64).tobytes(), where
        return
    assert isinstance(py, np.ndarray), where
    assert py.shape == oc.shape, f"{where}: shape {py.shape} in Python, {oc.shape} in Octave"
    if py.dtype == np.complex128 and oc.dtype != np.complex128:
        assert not np.any(py.imag), where
        py = py.real
    assert py.dtype == oc.dtype, f"{where}: {py.dtype} in Python, {oc.dtype} in Octave"
    assert np.ascontiguousarray(py).tobytes() == np.ascontiguousarray(oc).tobytes(), where


@pytest.fixture(scope="module", params=["valid", pytest.param("standard", marks=pytest.mark.slow)])
def octave_calls(request, mex_dir, tmp_path_factory):
    out = str(tmp_path_factory.mktemp("octave") / f"{request.param}.mat")
    subprocess.run(["octave-cli", "--norc", "--quiet", os.path.join(HERE, "octave_blocks.m"), mex_dir, HOST_TESTS, out,
                    request.param], check=True, capture_output=True)
    m = scipy.io.loadmat(out, struct_as_record=False, squeeze_me=False, chars_as_strings=True)
    calls = to_python(m["calls"])
    return request.param, calls


def test_every_block_as_in_octave(octave_calls):
    workload, calls = octave_calls
    if workload == "valid":
        # The valid argument lists name every block: none is left untested.
        # The native configuration, link and sweep blocks are hfw.config,
        # hfw.link and hfw.sweep here, the threshold reader hfw.threshold (tested
        # in test_link_sweep.py).
        assert set(hfw.blocks) <= set(calls)
        assert set(calls) - set(hfw.blocks) <= {"hfwConfig", "hfwLink", "hfwSweep", "hfwThreshold"}
    for name, call in calls.items():
        if name not in hfw.blocks:
            continue
        args = call["in"]
        result = getattr(hfw, name)(*args)
        same(result, call["out"], f"{workload}: {name}")
