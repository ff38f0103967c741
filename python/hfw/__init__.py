"""hfw from Python: the blocks, the link and sweeps of the wideband HF
serial-tone link simulator, over the same C++ code as the Octave blocks.

Blocks: every block is a function of the same name (hfw.hfwSender, ...)
taking NumPy arrays, numbers, strings and dicts (the records, with the same
field names) and returning what the Octave block returns: a dict of NumPy
arrays (columns n-by-1, as in Octave), floats and strings, in the record's
field order; the same seeds give the same bits as in Octave.

Link and sweeps: hfw.link(**config) and hfw.sweep(**plan) take the fields
of the link's configuration and the sweep's options by name, with the
defaults, checks and messages of hfwsim and the toolbox.

Failures raise hfw.Error (a ValueError) with the block's message and its
identifier (.identifier). See docs/python.md.
"""
import sys as _sys
import warnings as _warnings

from . import _hfw
from ._hfw import *  # noqa: F401,F403  (the blocks)
from ._hfw import ArgumentTypeError, Error, OutOfMemoryError, signatures  # noqa: F401

#: The blocks' names; hfw.signatures[name] lists each one's inputs in call order.
blocks = tuple(sorted(signatures))

__all__ = list(blocks) + ["Error", "ArgumentTypeError", "OutOfMemoryError", "signatures", "blocks"]

if hasattr(_hfw, "link"):
    #: The sweep's own options (any field of the link's configuration may be given too).
    sweep_options = tuple(_hfw.sweep_options)
    __all__ += ["config", "link", "sweep", "sweep_options", "threshold"]

    def config(**fields):
        """The link's configuration completed and checked:
        hfw.config(channel='watterson-poor') -> dict of every field.

        Takes any field of the link's configuration by name and returns all
        of them, the others at their defaults, checked by the rules the link
        runs by (the messages of hfwsim and hfw_config in Octave).
        """
        return _hfw.config(fields)

    def link(keep_records=False, **config):
        """One link: hfw.link(channel='poor', EsNodB=15, receiver='coherent').

        Takes any field of the link's configuration by name (the others keep
        their defaults: see docs/python.md or hfwsim's usage) and returns the
        link's result as a dict: the completed configuration, the frame
        start, stage-by-stage comparisons, the decoded counts and the times,
        as hfwsim link --json writes them. The same configuration gives the
        same result as hfwsim.

        keep_records=True adds 'records': every block's record of the link
        (the dicts of NumPy arrays the blocks return: 'tx', 'channel',
        'matched', 'equalizer', 'llr', 'decoded', ...), as hfwLink(config, 1)
        returns them in Octave.
        """
        if not (isinstance(keep_records, (bool, int, float)) and keep_records in (0, 1)):
            e = Error("hfw.link: argument 'keep_records' must be True or False (1 or 0); got %r." % (keep_records,))
            e.identifier = "hfw:link:badKeepRecords"
            raise e
        return _hfw.link(config, bool(keep_records))

    def sweep(progress=None, **plan):
        """A sweep of links over channels and SNR (or Es/N0 or Eb/N0):

            pts = hfw.sweep(channels=['awgn', 'poor'], SNRdB=[4, 6, 8], links=4)
            pandas.DataFrame(pts)

        Takes the sweep's options (hfw.sweep_options: channels, EsNodB or
        SNRdB or EbNodB, links, targetErrors, minSeconds, seed, threads,
        csv, json, ...) and any field of the link's configuration. Returns
        the points as a dict of columns (NumPy arrays and lists of names), the
        columns of hfwsim's CSV in its order, which pandas.DataFrame takes as
        it is. The same plan gives the same rows as hfwsim sweep, on any
        number of threads. The interpreter's lock is released while the
        links run.

        progress: True for a progress bar (tqdm) on standard error, False
        for none; by default a bar when standard error is a terminal.
        """
        bar = None
        if progress is None:
            progress = _sys.stderr.isatty()
        callback = None
        if progress:
            try:
                from tqdm import tqdm
            except ImportError:  # the bar is optional
                tqdm = None
            if tqdm is not None:
                state = {}

                def callback(links, points, total):
                    nonlocal bar
                    if bar is None:
                        bar = tqdm(total=total, unit="point", file=_sys.stderr)
                    bar.update(points - bar.n)
                    bar.set_postfix(links=links, refresh=False)
                    state["links"] = links
        try:
            columns, notes = _hfw.sweep(plan, callback)
        finally:
            if bar is not None:
                bar.update(bar.total - bar.n)
                bar.close()
        for note in notes:
            _warnings.warn(note, RuntimeWarning, stacklevel=2)
        return columns

    def threshold(points_or_csv_files, target=1e-5, axis="SNRdB"):
        """Where each decoded BER curve falls through the target:

            hfw.threshold(pts)                       # hfw.sweep's columns
            hfw.threshold(['ber.csv', 'more.csv'], target=1e-4, axis='EsNodB')

        Takes a sweep's points (the dict hfw.sweep returns) or the names of
        sweep CSV files (a later file's row replaces an earlier one at the
        same channel and point), read by the reader of hfwsim threshold and
        hfwThreshold in Octave, with its rule and messages. Returns a list
        with a dict per channel: channel, value (NaN unless the points
        bracket the crossing), low, high (-inf or inf where the 95% bounds
        cross outside the points), where, atMost (1.0 when the crossing is
        an upper end), text (as hfwsim prints it).
        """
        if isinstance(points_or_csv_files, dict):
            curves = points_or_csv_files
        else:
            files = [points_or_csv_files] if isinstance(points_or_csv_files, str) else list(points_or_csv_files)
            texts = []
            for f in files:
                try:
                    with open(f, encoding="utf-8") as fh:
                        texts.append(fh.read())
                except (OSError, TypeError, UnicodeDecodeError) as err:
                    e = Error("hfw.threshold: cannot read %r (%s)" % (f, err))
                    e.identifier = "hfw:threshold:badArgument"
                    raise e from None
            curves = {"csv": texts, "file": [str(f) for f in files]}
        return _hfw.threshold(curves, {"target": target, "axis": axis})

if hasattr(_hfw, "receive"):
    from .files import read_signal, receive, write_signal  # noqa: F401  (signal files)

    __all__ += ["write_signal", "read_signal", "receive"]
