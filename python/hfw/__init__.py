"""hfw from Python: the blocks, the link and sweeps of the wideband HF
serial-tone link simulator, over the same C++ code as the Octave blocks.

Every block is a function of the same name taking NumPy arrays, numbers,
strings and dicts (the records, with the same field names) and returning
what the Octave block returns: a dict of NumPy arrays (columns n-by-1, as
in Octave), floats and strings, in the record's field order. See
docs/python.md.
"""
from ._hfw import *  # noqa: F401,F403  (the blocks, Error and its subclasses)
from ._hfw import signatures, Error, ArgumentTypeError, OutOfMemoryError  # noqa: F401

blocks = tuple(sorted(signatures))
