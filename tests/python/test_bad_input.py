"""Bad input on the Python surface: every argument and every field of each
block's valid argument list (tests/host/hfw_arg_specs.m, through Octave)
replaced by wrong kinds, classes, shapes and values. Every call either
returns a result or raises hfw.Error (a ValueError; ArgumentTypeError is
also a TypeError) with the block's name in the message: never another
exception, never a crash. Layouts that hold the right values (read-only,
strided, Fortran or C order) give the same result as the plain argument.
"""
import os
import resource
import subprocess

import numpy as np
import pytest
import scipy.io

import hfw
from conftest import HOST_TESTS
from test_blocks import HERE, to_python, same

HUGE = np.lib.stride_tricks.as_strided(np.zeros(1, complex), shape=(2**31 + 1,), strides=(0,))


@pytest.fixture(scope="module")
def valid(mex_dir, tmp_path_factory):
    out = str(tmp_path_factory.mktemp("octave") / "valid.mat")
    subprocess.run(["octave-cli", "--norc", "--quiet", os.path.join(HERE, "octave_blocks.m"), mex_dir, HOST_TESTS, out,
                    "valid"], check=True, capture_output=True)
    calls = to_python(scipy.io.loadmat(out, struct_as_record=False, squeeze_me=False)["calls"])
    return {name: call["in"] for name, call in calls.items() if name in hfw.blocks}


def wrong_values(v):
    """Values of the wrong kind, class, shape or value for an argument or field like v."""
    out = [None, True, "x", {}, [1, "a"], object(), 1j, np.nan, np.inf, -1.0, 2**70, HUGE]
    if isinstance(v, np.ndarray):
        out += [v.astype(np.float32), v.astype(np.int64) if v.dtype.kind == "f" else v.real.astype(np.int64),
                v.astype(">c16" if v.dtype.kind == "c" else ">f8"), np.stack([v, v], axis=2), v.T.copy(),
                v.reshape(-1)[:0], np.full(v.shape, np.nan, v.dtype)]
    if isinstance(v, dict):
        out += [[v], dict(v, extra=1)] + [{k: x for k, x in v.items() if k != key} for key in v]
    return out


def call_ok(name, args):
    """A result, or hfw.Error naming the block (what the test accepts)."""
    try:
        r = getattr(hfw, name)(*args)
    except hfw.Error as e:
        assert e.identifier is not None
        assert name in str(e) or not e.identifier.startswith("hfw:import"), str(e)
        return None
    assert isinstance(r, (dict, np.ndarray)), name
    return r


def test_every_argument_and_field(valid):
    calls = 0
    for name, args in valid.items():
        for i, a in enumerate(args):
            fields = [(None, a)] + (list(a.items()) if isinstance(a, dict) else [])
            for key, v in fields:
                for w in wrong_values(v):
                    bad = list(args)
                    bad[i] = w if key is None else dict(a, **{key: w})
                    call_ok(name, bad)
                    calls += 1
        # Too few, too many and unknown keyword arguments.
        for bad_call in (lambda: getattr(hfw, name)(*args[:-1]), lambda: getattr(hfw, name)(*args, 1),
                         lambda: getattr(hfw, name)(*args[:-1], nonsense=1)):
            with pytest.raises(hfw.ArgumentTypeError, match="input"):
                bad_call()
    assert calls > 1000


def test_layouts_read_in_place_or_copied_give_the_same_result(valid):
    """A read-only array, a strided one, and a 2-d one in either order hold
    the same values as the plain column: same result, bit for bit."""
    for name, args in valid.items():
        plain = getattr(hfw, name)(*args)
        for i, a in enumerate(args):
            if not isinstance(a, np.ndarray) or a.size < 2:
                continue
            ro = a.copy()
            ro.setflags(write=False)
            strided = np.repeat(a, 2, axis=0)[::2]
            col = a.reshape(-1)
            for variant in (ro, strided, np.asfortranarray(a), np.ascontiguousarray(a), col):
                got = getattr(hfw, name)(*(args[:i] + [variant] + args[i + 1:]))
                same(got, plain, f"{name} argument {i}")


def test_messages_and_identifiers():
    vm = dict(modointer="short", M=1, N_tlc=0, N_fixa=9, codLength=7, nFrames=1, seed=1)
    cases = [
        (dict(vm, M=np.float32(1)), hfw.ArgumentTypeError, "hfw:import:wrongClass",
         "hfwModeSetup: argument 'varmilstd', field 'M': expected a real double scalar; got 1x1 real single."),
        (dict(vm, M=np.ones(2)), hfw.Error, "hfw:import:wrongSize",
         "hfwModeSetup: argument 'varmilstd', field 'M': expected a real double scalar; got 2 real double."),
        (dict(vm, extra=1), hfw.Error, "hfw:import:fieldMismatch",
         "hfwModeSetup: argument 'varmilstd': unexpected field 'extra'; expected a 1x1 struct with the fields "
         "modointer, M, N_tlc, N_fixa, codLength, nFrames, seed."),
        ([vm], hfw.ArgumentTypeError, "hfw:import:notRecord", "got Python list."),
        (dict(vm, modointer=5.0), hfw.ArgumentTypeError, "hfw:import:wrongClass",
         "expected a char row (1-by-n) of at most 20 characters; got 1x1 real double."),
    ]
    for arg, cls, ident, text in cases:
        with pytest.raises(cls) as e:
            hfw.hfwModeSetup(arg)
        assert e.value.identifier == ident
        assert str(e.value).endswith(text), str(e.value)
    m = hfw.hfwModeSetup(vm)
    with pytest.raises(hfw.ArgumentTypeError, match="wrap a real vector x as complex") as e:
        hfw.hfwDataExtract(np.zeros(3, complex), dict(m, probeFrame=m["probeFrame"].real))
    with pytest.raises(hfw.Error, match="at most 2147483647 elements"):
        hfw.hfwMatchShaper(HUGE, dict(rolloffFactor=0.35, pulseDelay=6, oversamplingFactor=5))


def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize() / 2**20


@pytest.mark.slow
def test_no_leak_over_100000_calls():
    """Resident memory stays flat over 100 000 calls, half of them failing
    at import, a quarter inside the block, a quarter succeeding."""
    vm = dict(modointer="ultrashort", M=1, N_tlc=0, N_fixa=1, codLength=7, nFrames=1, seed=1)
    vs = dict(rolloffFactor=0.35, pulseDelay=2, oversamplingFactor=2)
    x = np.zeros(64, complex)
    bad = dict(vm, codLength=8)
    calls = [lambda: hfw.hfwModeSetup(dict(vm, M="x")), lambda: hfw.hfwPulseShaper(x.astype(np.float32), vs),
             lambda: hfw.hfwModeSetup(bad), lambda: hfw.hfwPulseShaper(x, vs)]

    def run(n):
        for k in range(n):
            try:
                calls[k % 4]()
            except hfw.Error:
                pass

    run(5000)
    before = rss_mb()
    run(100000)
    grown = rss_mb() - before
    assert grown < 4, f"resident memory grew by {grown:.1f} MB over 100 000 calls"


def test_inputs_by_name_and_from_threads():
    """Inputs by their row's names give the positional result; blocks run
    from several Python threads at once (the lock released, a generator per
    thread) give what they give one after the other."""
    from concurrent.futures import ThreadPoolExecutor

    m = hfw.hfwModeSetup(dict(modointer="ultrashort", M=1, N_tlc=0, N_fixa=1, codLength=7, nFrames=1, seed=1))
    same(hfw.hfwSender(nframe=1, seed=4, milstd=m), hfw.hfwSender(m, 1, 4), "keywords")
    with pytest.raises(hfw.ArgumentTypeError, match="input given twice: 'milstd'"):
        hfw.hfwSender(m, 1, milstd=m)
    seeds = list(range(1, 9))
    alone = [hfw.hfwSender(m, 2, s) for s in seeds]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda s: hfw.hfwSender(m, 2, s), seeds))
    for a, b in zip(alone, together):
        same(b, a, "threads")
