#include "channel/resample.h"

#include <array>
#include <cmath>
#include <vector>

#include "channel/frac_delay.h"

namespace hfw {

namespace {

constexpr int kTaps = 2 * kFracHalf;

// Row j: the taps of frac_delay.h for a delay by fraction j / kResamplePhases;
// rows 0 and kResamplePhases are the whole delays (a single 1).
const std::vector<double>& table() {
  static const std::vector<double> t = [] {
    std::vector<double> v(static_cast<std::size_t>((kResamplePhases + 1) * kTaps), 0.0);
    v[kFracHalf - 1] = 1.0;
    v[static_cast<std::size_t>(kResamplePhases * kTaps + kFracHalf)] = 1.0;
    for (int j = 1; j < kResamplePhases; ++j)
      fracDelayTaps(static_cast<double>(j) / kResamplePhases, &v[static_cast<std::size_t>(j * kTaps)]);
    return v;
  }();
  return t;
}

}  // namespace

cdouble interpolateAt(const cdouble* x, int64_t n, double p) {
  const std::vector<double>& t = table();
  const double base = std::floor(p);
  const int64_t i = static_cast<int64_t>(base);
  // Delay by fraction 1 - mu of the sample after i (frac_delay.h's convention:
  // output k = sum_t h[t] u[k - t + kFracHalf - 1], at u(k - fraction)).
  const double f = (1.0 - (p - base)) * kResamplePhases;
  int j = static_cast<int>(std::floor(f));
  if (j >= kResamplePhases) j = kResamplePhases - 1;
  const double w = f - j;
  const double* a = &t[static_cast<std::size_t>(j * kTaps)];
  const double* b = a + kTaps;
  double re = 0, im = 0;
  for (int k = 0; k < kTaps; ++k) {
    const int64_t m = i + kFracHalf - k;
    if (m < 0 || m >= n) continue;
    const double h = a[k] + w * (b[k] - a[k]);
    re += h * x[m].real();
    im += h * x[m].imag();
  }
  return {re, im};
}

DynArray<cdouble> resampleClock(const DynArray<cdouble>& x, double ppm) {
  const int64_t n = x.numel();
  const double r = 1.0 + ppm * 1e-6;
  const int64_t m = n > 0 ? static_cast<int64_t>(std::floor(static_cast<double>(n - 1) * r)) + 1 : 0;
  DynArray<cdouble> y = DynArray<cdouble>::column(static_cast<int32_t>(m));
  for (int64_t k = 0; k < m; ++k) y[static_cast<int32_t>(k)] = interpolateAt(x.data(), n, static_cast<double>(k) / r);
  return y;
}

}  // namespace hfw
