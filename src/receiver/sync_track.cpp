#include "receiver/sync_track.h"

#include <algorithm>
#include <cmath>

#include "receiver/line_fit.h"

namespace hfw::receiver {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kSmooth = 3;        // intervals either side in the frequency's local fit
constexpr double kProfileDb = 15;
constexpr int kBandPoints = 32;   // frequencies the channel's spectrum is taken at
constexpr double kSlideMost = 6;  // symbols a channel may slide between probes (2448 symbols: 2450 ppm)
constexpr int kSlideSteps = 60;   // steps of the slide's search either side of none
constexpr int kOnePathTaps = 3;         // taps either side of the strongest that hold one path
constexpr double kOnePathShare = 0.95;  // share of the profile's power above the noise they hold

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

  // Clock: how far the channel slid from each probe to the next. The
  // profile's centre is no measure of it on fading paths (it jumps from path
  // to path as they fade); the spectra of successive probes' channels are:
  // X(f) = H_{k+1}(f) conj(H_k(f)) holds each path's power turned by
  // e^{-i 2 pi f delta} (delta the slide; the paths' own turns between the
  // probes are common to all f), and the cross terms of two paths turn with
  // their separation, far outside the slides searched. The slide is where
  // |sum over f of X(f) e^{i 2 pi f delta}| peaks, over the band where the
  // pulse's spectrum is flat (no alias there), and its peak's size is the
  // interval's weight: a fade of the whole channel counts for little.
  const std::size_t I2 = P - 1;
  std::vector<cdouble> H(P * kBandPoints);
  for (std::size_t p = 0; p < P; ++p)
    for (int q = 0; q < kBandPoints; ++q) {
      const double f = -kFlatBand + 2 * kFlatBand * q / (kBandPoints - 1);
      cdouble z = 0;
      for (int i = lo; i <= hi; ++i) z += h(p, i) * std::polar(1.0, -kTwoPi * f * i);
      H[p * kBandPoints + static_cast<std::size_t>(q)] = z;
    }
  const int nGrid = 2 * kSlideSteps + 1;
  std::vector<cdouble> turn(static_cast<std::size_t>(nGrid * kBandPoints));
  for (int g = 0; g < nGrid; ++g)
    for (int q = 0; q < kBandPoints; ++q) {
      const double f = -kFlatBand + 2 * kFlatBand * q / (kBandPoints - 1);
      const double delta = kSlideMost * (g - kSlideSteps) / kSlideSteps;
      turn[static_cast<std::size_t>(g * kBandPoints + q)] = std::polar(1.0, kTwoPi * f * delta);
    }
  std::vector<double> slide(I2, 0.0), weight(I2, 0.0);
  std::vector<cdouble> X(kBandPoints);
  std::vector<double> mag(static_cast<std::size_t>(nGrid));
  for (std::size_t k = 0; k < I2; ++k) {
    for (int q = 0; q < kBandPoints; ++q)
      X[static_cast<std::size_t>(q)] = H[(k + 1) * kBandPoints + static_cast<std::size_t>(q)] *
                                       std::conj(H[k * kBandPoints + static_cast<std::size_t>(q)]);
    int gBest = 0;
    for (int g = 0; g < nGrid; ++g) {
      cdouble y = 0;
      for (int q = 0; q < kBandPoints; ++q)
        y += X[static_cast<std::size_t>(q)] * turn[static_cast<std::size_t>(g * kBandPoints + q)];
      mag[static_cast<std::size_t>(g)] = std::abs(y);
      if (mag[static_cast<std::size_t>(g)] > mag[static_cast<std::size_t>(gBest)]) gBest = g;
    }
    double frac = 0;
    if (gBest > 0 && gBest < nGrid - 1) {
      const double a = mag[static_cast<std::size_t>(gBest - 1)], b = mag[static_cast<std::size_t>(gBest)],
                   c = mag[static_cast<std::size_t>(gBest + 1)];
      const double den = a - 2 * b + c;
      if (den < 0) frac = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
    }
    slide[k] = kSlideMost * (gBest + frac - kSlideSteps) / kSlideSteps;
    weight[k] = mag[static_cast<std::size_t>(gBest)];
  }
  // The clock: the slides over the intervals' lengths, weighted; the delay
  // at each probe: the first probe's (the phase slope of its spectrum about
  // its profile's centre) plus the slides since.
  double sSlide = 0, sLen = 0, sw = 0;
  for (std::size_t k = 0; k < I2; ++k) {
    sSlide += weight[k] * slide[k];
    sLen += weight[k] * (ps.t[k + 1] - ps.t[k]);
    sw += weight[k];
  }
  tr.clock = sLen > 0 ? sSlide / sLen : 0.0;
  double r2 = 0;
  for (std::size_t k = 0; k < I2; ++k) {
    const double d = slide[k] - tr.clock * (ps.t[k + 1] - ps.t[k]);
    r2 += weight[k] * d * d;
  }
  tr.clockSpread = sw > 0 ? std::sqrt(r2 / sw) : 0.0;
  // The clock's standard error from the same residuals, each interval's own
  // (fades make some intervals much noisier than others).
  double v = 0;
  for (std::size_t k = 0; k < I2; ++k) {
    const double d = weight[k] * (slide[k] - tr.clock * (ps.t[k + 1] - ps.t[k]));
    v += d * d;
  }
  tr.clockError = sLen > 0 && I2 > 1 ? std::sqrt(v * I2 / (I2 - 1)) / sLen : 0.0;
  tr.centre.resize(P);
  {
    double e = 0, m = 0;
    for (int i = lo; i <= hi; ++i) {
      e += std::norm(h(0, i));
      m += i * std::norm(h(0, i));
    }
    const double c0 = e > 0 ? std::round(m / e) : 0;
    cdouble D = 0;
    for (int q = 1; q < kBandPoints; ++q) D += H[static_cast<std::size_t>(q)] * std::conj(H[static_cast<std::size_t>(q - 1)]);
    const double df = 2 * kFlatBand / (kBandPoints - 1);
    // The phase slope of H about c0: H(f) e^{i 2 pi f c0} turns by -2 pi df (delay - c0) a step.
    const double turnStep = std::atan2(D.imag(), D.real()) + kTwoPi * df * c0;
    tr.centre[0] = c0 - std::remainder(turnStep, kTwoPi) / (kTwoPi * df);
  }
  for (std::size_t k = 0; k < I2; ++k) tr.centre[k + 1] = tr.centre[k] + slide[k];

  // One path: each probe's delay from the phase slope of its own spectrum,
  // placed within half a turn of the slides' delay there (no wrapping), and
  // weighted by the probe's power (its delay's variance falls as the power
  // rises); the clock and its standard error from the weighted line.
  {
    std::vector<double> sorted = profile;
    std::nth_element(sorted.begin(), sorted.begin() + K / 2, sorted.end());
    const double noise = sorted[static_cast<std::size_t>(K / 2)];
    double all = 0, best = 0;
    for (int i = 0; i < K; ++i) all += std::max(0.0, profile[static_cast<std::size_t>(i)] - noise);
    for (int i = 0; i < K; ++i) {
      double near = 0;
      for (int j = std::max(0, i - kOnePathTaps); j <= std::min(K - 1, i + kOnePathTaps); ++j)
        near += std::max(0.0, profile[static_cast<std::size_t>(j)] - noise);
      best = std::max(best, near);
    }
    tr.onePath = all > 0 && best >= kOnePathShare * all;
  }
  if (tr.onePath && P >= 3) {
    const double df = 2 * kFlatBand / (kBandPoints - 1);
    std::vector<double> delay(P), wt(P);
    LineFit fit;
    for (std::size_t p = 0; p < P; ++p) {
      cdouble D = 0;
      for (int q = 1; q < kBandPoints; ++q)
        D += H[p * kBandPoints + static_cast<std::size_t>(q)] * std::conj(H[p * kBandPoints + static_cast<std::size_t>(q - 1)]);
      const double ref = tr.centre[p];
      delay[p] = ref - std::remainder(std::atan2(D.imag(), D.real()) + kTwoPi * df * ref, kTwoPi) / (kTwoPi * df);
      wt[p] = std::abs(D);
      fit.add(wt[p], ps.t[p], delay[p]);
    }
    const double slope = fit.slope();
    double r2 = 0, sxx = 0;
    const double mt = fit.sw > 0 ? fit.sx / fit.sw : 0, my = fit.sw > 0 ? fit.sy / fit.sw : 0;
    for (std::size_t p = 0; p < P; ++p) {
      const double r = delay[p] - my - slope * (ps.t[p] - mt);
      r2 += wt[p] * r * r;
      sxx += wt[p] * (ps.t[p] - mt) * (ps.t[p] - mt);
    }
    tr.lineClock = slope;
    tr.lineDelay = my;
    tr.lineClockError = sxx > 0 ? std::sqrt(r2 / static_cast<double>(P - 2) / sxx) : 0.0;
  }
  return tr;
}

}  // namespace hfw::receiver
