"""Pictures with Matplotlib: error-rate curves with their intervals and the
waveform's requirement points, constellations, and channel tap gains.

Each function draws into `ax` (a new figure when None) and returns the axes;
`file` writes the figure (PNG by its extension) and works without a display.
"""
import numpy as np

# The waveform's requirement, as the toolbox's hfw_plot_ber draws it: decoded
# BER 1e-5 at 9 dB SNR on white noise and at 14 dB on 'poor' (the ITU-R
# mid-latitude disturbed channel), long interleaver.
REQUIREMENT = {"awgn": 9.0, "poor": 14.0}


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.figure(figsize=(8, 5)).add_subplot(1, 1, 1)


def _save(ax, file):
    if file:
        ax.figure.savefig(file, dpi=100, bbox_inches="tight")


def ber(points, quantity="decoded", axis=None, ax=None, file=None, requirement=True, title=None):
    """Error rate against SNR, one curve a channel, each point with its 95%
    interval as an error bar; points without errors (no place on a log
    axis) as grey downward triangles at their upper bound.

    points: hfw.sweep's columns, a pandas.DataFrame of them, or an hfwsim
    CSV read back (pandas.read_csv). quantity: "decoded" (decodedBer,
    against SNRdB, with the requirement points as red stars) or "coded"
    (ber, against EsNodB).
    """
    col = {"decoded": "decodedBer", "coded": "ber"}[quantity]
    if axis is None:
        axis = "SNRdB" if quantity == "decoded" else "EsNodB"
    ax = _axes(ax)
    channel = np.asarray(points["channel"]).astype(str)
    x = np.asarray(points[axis], float)
    y = np.asarray(points[col], float)
    lo = np.asarray(points[col + "Low"], float)
    hi = np.asarray(points[col + "High"], float)
    for name in dict.fromkeys(channel):
        k = channel == name
        order = np.argsort(x[k])
        xs, ys, los, his = x[k][order], y[k][order], lo[k][order], hi[k][order]
        seen = ys > 0
        line = ax.errorbar(xs[seen], ys[seen], yerr=[ys[seen] - los[seen], his[seen] - ys[seen]], marker="o",
                           capsize=3, label=name)
        if np.any(~seen):
            ax.plot(xs[~seen], his[~seen], "v", color="0.5", label=f"{name}: no error (upper bound)")
        if requirement and quantity == "decoded" and name in REQUIREMENT and axis == "SNRdB":
            ax.plot(REQUIREMENT[name], 1e-5, "*", color="r", markersize=12,
                    label=f"requirement, {name}: 1e-5 at {REQUIREMENT[name]:g} dB")
        del line
    ax.set_yscale("log")
    ax.set_xlabel({"SNRdB": "SNR (dB)", "EsNodB": "Es/N0 (dB)", "EbNodB": "Eb/N0 (dB)"}.get(axis, axis))
    ax.set_ylabel("decoded bit error rate" if quantity == "decoded" else "coded bit error rate")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize="small")
    if title:
        ax.set_title(title)
    _save(ax, file)
    return ax


def constellation(symbols, points=None, ax=None, file=None, max_points=20000, title=None):
    """Received symbols (for example hfwEqualize's "out") as a scatter, with
    the ideal points (for example milstd's "constellation") as red crosses."""
    ax = _axes(ax)
    z = np.asarray(symbols).ravel()
    if z.size > max_points:
        z = z[:: int(np.ceil(z.size / max_points))]
    ax.plot(z.real, z.imag, ".", markersize=2)
    if points is not None:
        p = np.asarray(points).ravel()
        ax.plot(p.real, p.imag, "r+", markersize=12, markeredgewidth=2)
    ax.set_aspect("equal")
    ax.set_xlabel("in phase")
    ax.set_ylabel("quadrature")
    ax.grid(True, alpha=0.3)
    if title:
        ax.set_title(title)
    _save(ax, file)
    return ax


def taps(gains, rate, ax=None, file=None, title=None):
    """Tap gains over time in dB, one line a path: gains is an n-by-P array
    (hfwHFChannel's "taps", hfwFadingSim's "raios"), rate its samples per
    second."""
    ax = _axes(ax)
    g = np.asarray(gains)
    if g.ndim == 1:
        g = g[:, None]
    t = np.arange(g.shape[0]) / float(rate)
    with np.errstate(divide="ignore"):
        for p in range(g.shape[1]):
            ax.plot(t, 20 * np.log10(np.abs(g[:, p])), label=f"path {p + 1}")
    ax.set_xlabel("time (s)")
    ax.set_ylabel("gain (dB)")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize="small")
    if title:
        ax.set_title(title)
    _save(ax, file)
    return ax
