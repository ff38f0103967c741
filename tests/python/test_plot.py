"""The pictures: what each draws where (Agg backend, no display)."""
import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import pandas  # noqa: E402

import hfw.plot  # noqa: E402


def test_ber_curves_intervals_and_requirement(tmp_path):
    pts = pandas.DataFrame(dict(channel=["awgn", "awgn", "poor"], SNRdB=[6.0, 4.0, 12.0],
                                decodedBer=[0.0, 1e-3, 1e-4], decodedBerLow=[0.0, 5e-4, 5e-5],
                                decodedBerHigh=[1e-6, 2e-3, 2e-4]))
    ax = hfw.plot.ber(pts, file=tmp_path / "ber.png")
    assert (tmp_path / "ber.png").stat().st_size > 0
    drawn = {line.get_label(): line.get_xydata() for line in ax.get_lines()}
    # The point without errors sits at its upper bound; the requirement stars at 1e-5.
    assert drawn["awgn: no error (upper bound)"].tolist() == [[6.0, 1e-6]]
    assert drawn["requirement, awgn: 1e-5 at 9 dB"].tolist() == [[9.0, 1e-5]]
    assert drawn["requirement, poor: 1e-5 at 14 dB"].tolist() == [[14.0, 1e-5]]
    assert ax.get_yscale() == "log"


def test_constellation_and_taps(tmp_path):
    z = np.exp(1j * np.pi / 4 * np.arange(8))[:, None]
    ax = hfw.plot.constellation(np.repeat(z, 3, axis=0), z, file=tmp_path / "c.png")
    assert len(ax.get_lines()) == 2
    g = np.ones((100, 2), complex)
    g[:, 1] *= 0.1
    ax = hfw.plot.taps(g, 1000.0, file=tmp_path / "t.png")
    assert np.allclose(ax.get_lines()[1].get_ydata(), -20)
    assert ax.get_lines()[0].get_xdata()[-1] == 0.099
