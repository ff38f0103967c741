"""Finds the module under test and the tools the tests compare against.

HFW_PYTHON_DIR: the folder holding the package hfw (the build's python/
folder; ctest sets it). Without it the installed package is imported.
HFW_MEX_DIR: the built MEX files, for the tests that compare with Octave.
"""
import os
import shutil
import sys

import pytest

_here = os.path.dirname(os.path.abspath(__file__))
if os.environ.get("HFW_PYTHON_DIR"):
    sys.path.insert(0, os.environ["HFW_PYTHON_DIR"])


@pytest.fixture(scope="session")
def mex_dir():
    d = os.environ.get("HFW_MEX_DIR")
    if not d or not shutil.which("octave-cli"):
        pytest.skip("needs HFW_MEX_DIR (the built MEX files) and octave-cli")
    return d


@pytest.fixture(scope="session")
def hfwsim():
    exe = os.environ.get("HFW_SIM")
    if not exe:
        pytest.skip("needs HFW_SIM (the built hfwsim)")
    return exe


HOST_TESTS = os.path.join(os.path.dirname(_here), "host")
