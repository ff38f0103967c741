#include "receiver/sync_track.h"

#include <algorithm>
#include <cmath>

namespace hfw::receiver {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kSmooth = 3;        // intervals either side in the frequency's local fit
constexpr double kProfileDb = 15;
constexpr int kSlopePoints = 16; // taps within this of the strongest make the delay profile's centre

}  // namespace

SyncTrack trackSync(const ProbeSnapshots& ps, int64_t nSym, double rolloff) {
  const double kFlatBand = std::max(0.05, 0.9 * (1 - rolloff) / 2);  // cycles per symbol
  SyncTrack tr;
  const std::size_t P = ps.t.size();
  const int K = ps.K;
  tr.phase.assign(static_cast<std::size_t>(std::max<int64_t>(nSym, 0)), 0.0);
  if (P < 2) return tr;
  auto h = [&](std::size_t p, int i) { return ps.h[p * static_cast<std::size_t>(K) + static_cast<std::size_t>(i)]; };

  // The taps that carry the channel: within kProfileDb of the strongest of
  // the frame's delay profile, and two either side. The others carry noise
  // only, in the carrier's turns and in the profile's centre alike.
  std::vector<double> profile(static_cast<std::size_t>(K), 0.0);
  for (std::size_t p = 0; p < P; ++p)
    for (int i = 0; i < K; ++i) profile[static_cast<std::size_t>(i)] += std::norm(h(p, i));
  const double top = *std::max_element(profile.begin(), profile.end());
  int lo = K, hi = -1;
  for (int i = 0; i < K; ++i)
    if (profile[static_cast<std::size_t>(i)] >= top * std::pow(10.0, -kProfileDb / 10)) {
      lo = std::min(lo, i);
      hi = std::max(hi, i);
    }
  lo = std::max(0, lo - 2);
  hi = std::min(K - 1, hi + 2);
  // The turn from each probe to the next, unwrapped against the turns before
  // it (a residual offset changes slowly), then a local straight-line fit over
  // neighbouring intervals weighted by how much of the channel each pair sees.
  const std::size_t I = P - 1;
  std::vector<double> u(I), w(I), mid(I);
  for (std::size_t k = 0; k < I; ++k) {
    cdouble z = 0;
    double e = 0;
    for (int i = lo; i <= hi; ++i) {
      z += h(k + 1, i) * std::conj(h(k, i));
      e += std::abs(h(k + 1, i)) * std::abs(h(k, i));
    }
    const double d = std::atan2(z.imag(), z.real());
    double pred = 0;
    const std::size_t n0 = k >= 4 ? k - 4 : 0;
    for (std::size_t j = n0; j < k; ++j) pred += u[j];
    if (k > n0) pred /= static_cast<double>(k - n0);
    u[k] = d + kTwoPi * std::round((pred - d) / kTwoPi);
    w[k] = e > 0 ? std::abs(z) / e * std::abs(z) : 0.0;
    mid[k] = (ps.t[k] + ps.t[k + 1]) / 2;
  }
  std::vector<double> nuMid(I);
  for (std::size_t k = 0; k < I; ++k) {
    const std::size_t a = k >= kSmooth ? k - kSmooth : 0, b = std::min(I - 1, k + kSmooth);
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t j = a; j <= b; ++j) {
      const double x = mid[j] - mid[k];
      const double y = u[j] / (kTwoPi * (ps.t[j + 1] - ps.t[j]));
      sw += w[j];
      sx += w[j] * x;
      sy += w[j] * y;
      sxx += w[j] * x * x;
      sxy += w[j] * x * y;
    }
    const double den = sw * sxx - sx * sx;
    if (sw <= 0) nuMid[k] = 0;
    else if (b > a && den > 1e-12 * sw * sxx) nuMid[k] = (sxx * sy - sx * sxy) / den;  // the fit at x = 0
    else nuMid[k] = sy / sw;
  }
  tr.t = mid;
  tr.nu = nuMid;
  // The phase: the frequency piecewise linear between the intervals' middles,
  // summed symbol by symbol.
  std::size_t j = 0;
  double ph = 0;
  for (int64_t n = 0; n < nSym; ++n) {
    const double x = static_cast<double>(n);
    while (j < I && mid[j] <= x) ++j;
    double nu;
    if (j == 0) nu = nuMid[0];
    else if (j == I) nu = nuMid[I - 1];
    else nu = nuMid[j - 1] + (x - mid[j - 1]) / (mid[j] - mid[j - 1]) * (nuMid[j] - nuMid[j - 1]);
    tr.phase[static_cast<std::size_t>(n)] = ph;
    ph += kTwoPi * nu;
  }

  // Clock: the centre of the delay profile at each probe, and its slope.
  tr.centre.resize(P);
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t p = 0; p < P; ++p) {
    double e = 0, m = 0;
    for (int i = lo; i <= hi; ++i) {
      e += std::norm(h(p, i));
      m += i * std::norm(h(p, i));
    }
    // The centre of |h|^2 on symbol-spaced taps is biased periodically in
    // the fractional delay (the pulse's spectrum reaches past half the
    // symbol rate); the phase slope of the channel's spectrum where the
    // pulse's is flat (|f| < (1 - roll-off) / 2 of the symbol rate: no
    // alias there) is not. Taken about the centre, which resolves the slope's
    // ambiguity.
    const double c0 = e > 0 ? std::round(m / e) : 0;
    cdouble D = 0, prev = 0;
    for (int q = 0; q < kSlopePoints; ++q) {
      const double f = -kFlatBand + 2 * kFlatBand * q / (kSlopePoints - 1);
      cdouble H = 0;
      for (int i = lo; i <= hi; ++i) H += h(p, i) * std::polar(1.0, -kTwoPi * f * (i - c0));
      if (q > 0) D += H * std::conj(prev);
      prev = H;
    }
    const double df = 2 * kFlatBand / (kSlopePoints - 1);
    tr.centre[p] = c0 - std::atan2(D.imag(), D.real()) / (kTwoPi * df);
    const double x = ps.t[p], y = tr.centre[p];
    sw += e;
    sx += e * x;
    sy += e * y;
    sxx += e * x * x;
    sxy += e * x * y;
  }
  const double den = sw * sxx - sx * sx;
  tr.clock = den > 0 ? (sw * sxy - sx * sy) / den : 0.0;
  const double icpt = sw > 0 ? (sy - tr.clock * sx) / sw : 0.0;
  double r2 = 0;
  for (std::size_t p = 0; p < P; ++p) {
    const double d = tr.centre[p] - (icpt + tr.clock * ps.t[p]);
    r2 += d * d;
  }
  tr.clockSpread = std::sqrt(r2 / static_cast<double>(P));
  return tr;
}

}  // namespace hfw::receiver
