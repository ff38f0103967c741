"""Signal files: write what a radio would send, read a file's samples,
decode a recording. The names, defaults and meanings are those of the
toolbox's hfw_write_signal, hfw_read_signal and hfw_receive; the work is the
native code of hfwsim tx, convert and rx. See docs/python.md.
"""
from . import _hfw

__all__ = ["write_signal", "read_signal", "receive"]


def write_signal(file, *args, **options):
    """Write a signal file: samples of your own, or bursts of the waveform.

        hfw.write_signal(file, x, rate, **options)    complex baseband samples x at rate Hz
        hfw.write_signal(file, config, **options)     bursts from a link configuration (a dict)

    file ending .sigmf-meta (or .sigmf-data, .sigmf) is written as SigMF
    (cf32_le and a JSON meta file); any other name (.wav, .flac, ...) holds
    a real passband signal. A 19200-symbol/s signal is 25920 Hz wide, so an
    audio file needs a rate above 51840 Hz (default 96000 Hz, centred on
    24000 Hz).

    Options (both forms): rate (the file's sample rate, Hz; SigMF: the
    samples' own, audio: 96000), centre (SigMF: the centre frequency
    recorded; audio: the passband centre, rate/4), sampleFormat (audio:
    'int16', the default, or 'float'), level (audio: RMS of a unit-power
    signal, dB below full scale, -20). With a link configuration (any field
    of hfw.link's; 'waveform' 5..10, default 6; 'EsNodB' sets the noise over
    the whole recording, gaps included), also: bursts (1), modes
    ('[waveform/]mode/K,...' cycled over the bursts: 'short/7,10/long/9'),
    gap (seconds of noise before each burst and after the last: 0.5 or
    (A, B)), offset (carrier offset per burst, Hz: F or (A, B), uniform).

    Returns a dict: file, samples (in the file), rate (the file's), and for
    bursts a list 'bursts' (start in the file's samples, startSeconds,
    waveform, modointer, codLength, nframe, seed, carrierHz). A failed call
    writes nothing.
    """
    if len(args) == 1 and isinstance(args[0], dict):
        return _hfw.write_signal_bursts(file, args[0], options)
    if len(args) != 2:
        raise _error("write_signal: give write_signal(file, x, rate, ...) or write_signal(file, config, ...); "
                     "got %d arguments after file" % len(args))
    return _hfw.write_signal_samples(file, args[0], args[1], options)


def read_signal(file, **options):
    """Read a signal file as complex baseband samples: x, info = hfw.read_signal(file).

    file is a SigMF recording or any audio file libsndfile reads (one
    channel of real passband signal, moved down to baseband from its centre:
    the one hfw wrote in the file, else a quarter of its rate).

    Options: rate (the rate of x, Hz; default a SigMF file's own, 96000 for
    audio), centre (audio: the passband centre, Hz, overriding the file's).

    x is a 1-d complex128 array; info a dict: rate (of x), samples (of x),
    centre, file, format, sampleFormat, sampleRate and fileSamples (the
    file's own), datetime, and meta (a SigMF file's meta as json.load reads
    it; None for audio). A truncated file, a meta file that disagrees with
    its data, an unknown datatype or a rate too low for the signal raises
    hfw.Error naming what is wrong.
    """
    return _hfw.read_signal(file, options)


def receive(file, **options):
    """Decode a recording: every burst found, its WID read, equalised and decoded.

        r = hfw.receive('rec.wav', seed=1)

    The recording is read in pieces (bounded memory), as hfwsim rx does.
    Options: seed (burst n, in the order found, is compared with the bits
    made from seed + n - 1; without it a SigMF file's own list of bursts and
    seeds), centre (audio: the passband centre, Hz), threshold (the preamble
    search's, 0..1, 0.3), and the preamble's shape and receive filter: M,
    N_tlc, N_fixa, oversamplingFactor, rolloffFactor, pulseDelay (the
    link's defaults); demapper, the soft demapper as the link's field
    ('maxlog', the default, or 'exact'; they differ on the QAM waveforms 8 to
    10 only).

    Returns what hfwsim rx --json writes, as a dict: file, format,
    sampleFormat, sampleRate, centre, samples; bursts, a list of dicts
    (burst, start, startSeconds, carrierHz, clockPpm, EsNodB, SNRdB, merdB,
    waveform, modointer, codLength, frames, blocks, bits, bitErrors, ber,
    listedAs; None where hfwsim writes null) each with 'decoded', the data
    bits as a NumPy array of 0.0 and 1.0; seconds, the time per stage.
    """
    return _hfw.receive(file, options)


def _error(message):
    e = _hfw.Error(message)
    e.identifier = "hfw:signal:badArgument"
    return e
