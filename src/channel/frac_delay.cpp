#include "channel/frac_delay.h"

#include <cmath>

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

namespace {

constexpr double kPi = 3.141592653589793;

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
  const double q = 0.25 * x * x;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

}  // namespace

SampleDelay splitDelay(double samples) {
  const double whole = std::floor(samples);
  const double nearest = std::round(samples);
  const double tol = 1e-9 * (samples > 1.0 ? samples : 1.0);
  if (std::fabs(samples - nearest) <= tol) return {static_cast<int64_t>(nearest), 0.0};
  return {static_cast<int64_t>(whole), samples - whole};
}

void fracDelayTaps(double fraction, double* h) {
  const double i0beta = besselI0(kFracKaiserBeta);
  double sum = 0.0;
  for (int t = 0; t < 2 * kFracHalf; ++t) {
    const double x = static_cast<double>(t - kFracHalf + 1) - fraction;  // in (-M, M)
    const double r = x / kFracHalf;
    const double w = besselI0(kFracKaiserBeta * std::sqrt(1.0 - r * r)) / i0beta;
    h[t] = std::sin(kPi * x) / (kPi * x) * w;
    sum += h[t];
  }
  // Unit gain at zero frequency.
  for (int t = 0; t < 2 * kFracHalf; ++t) h[t] /= sum;
}

void addDelayed(const cdouble* u, int64_t n, SampleDelay d, cdouble* y, int64_t total) {
  double* out = reinterpret_cast<double*>(y);
  const double* in = reinterpret_cast<const double*>(u);
  if (d.fraction == 0.0) {
    const int64_t stop = n + d.whole < total ? n : total - d.whole;
    for (int64_t k = 0; k < stop; ++k) {
      out[2 * (k + d.whole)] += in[2 * k];
      out[2 * (k + d.whole) + 1] += in[2 * k + 1];
    }
    return;
  }
  constexpr int M = kFracHalf;
  double h[2 * M];
  fracDelayTaps(d.fraction, h);
  // Output k takes u[k - whole - j] for j = -M+1 .. M, that is t = j + M - 1.
  int64_t lo = d.whole - M + 1;
  if (lo < 0) lo = 0;
  int64_t hi = n + d.whole + M;
  if (hi > total) hi = total;
  constexpr int64_t B = 128;
  double acc[2 * B];
  for (int64_t k0 = lo; k0 < hi; k0 += B) {
    const int64_t len = hi - k0 < B ? hi - k0 : B;
    for (int64_t q = 0; q < 2 * len; ++q) acc[q] = 0.0;
    for (int t = 0; t < 2 * M; ++t) {
      const double c = h[t];
      // u index of output k0 for this tap: k0 - whole - (t - M + 1).
      const double* s = in + 2 * (k0 - d.whole - t + M - 1);
      for (int64_t q = 0; q < 2 * len; ++q) acc[q] += c * s[q];
    }
    double* o = out + 2 * k0;
    for (int64_t q = 0; q < 2 * len; ++q) o[q] += acc[q];
  }
}

}  // namespace hfw
