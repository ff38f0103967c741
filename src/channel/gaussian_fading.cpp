#include "channel/gaussian_fading.h"

#include <cmath>

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

namespace {
constexpr double kPi = 3.141592653589793;
// The Gaussian impulse response is cut at six of its standard deviations
// (amplitude e^-18 of the peak).
constexpr double kFilterSpan = 6.0;
}  // namespace

GaussianFadingPlan planGaussianFading(double spread, double fs) {
  GaussianFadingPlan plan;
  const double sigma = spread / 2.0;
  const double r = std::floor(fs / (kLowRatePerSigma * sigma));
  plan.R = r < 1.0 ? 1 : (r > 4503599627370496.0 ? int64_t{4503599627370496} : static_cast<int64_t>(r));
  const double fsLow = fs / static_cast<double>(plan.R);
  // Amplitude response exp(-f^2 / (4 sigma^2)), so that the power response is
  // exp(-f^2 / (2 sigma^2)); its impulse response is a Gaussian in time of
  // standard deviation 1 / (2 sqrt(2) pi sigma) seconds.
  const double s = fsLow / (2.0 * std::sqrt(2.0) * kPi * sigma);
  const int32_t J = static_cast<int32_t>(std::ceil(kFilterSpan * s));
  plan.filter = DynArray<double>::column(2 * J + 1);
  double energy = 0.0;
  for (int32_t j = 0; j <= 2 * J; ++j) {
    const double t = (j - J) / s;
    plan.filter[j] = std::exp(-0.5 * t * t);
    energy += plan.filter[j] * plan.filter[j];
  }
  const double norm = 1.0 / std::sqrt(energy);
  double rho = 0.0;  // correlation of neighbouring low-rate samples
  for (int32_t j = 0; j <= 2 * J; ++j) plan.filter[j] *= norm;
  for (int32_t j = 0; j < 2 * J; ++j) rho += plan.filter[j] * plan.filter[j + 1];
  // Between two low-rate samples a and b the gain is a + (b - a) phi with
  // phi = r / R; its mean power over r = 0 .. R-1 is 1 - 2 (1 - rho) (R^2 - 1) / (6 R^2).
  const double Rd = static_cast<double>(plan.R);
  const double meanPower = 1.0 - 2.0 * (1.0 - rho) * (Rd * Rd - 1.0) / (6.0 * Rd * Rd);
  plan.interpGain = 1.0 / std::sqrt(meanPower);
  return plan;
}

static int64_t lowRateCount(const GaussianFadingPlan& plan, int64_t n) {
  return n > 0 ? (n - 1) / plan.R + 2 : 0;
}

int64_t whiteDrawCount(const GaussianFadingPlan& plan, int64_t n) {
  const int64_t low = lowRateCount(plan, n);
  return low > 0 ? low + plan.filter.numel() - 1 : 0;
}

void gaussianFadingGains(const GaussianFadingPlan& plan, const double* re, const double* im, double power,
                         int64_t n, cdouble* z) {
  const int64_t low = lowRateCount(plan, n);
  if (low == 0) return;
  const int32_t F = plan.filter.numel();
  const double* g = plan.filter.data();
  // White values of unit complex power: each part has variance 1/2.
  const double amp = std::sqrt(power) * plan.interpGain * std::sqrt(0.5);
  auto zl = DynArray<cdouble>::column(static_cast<int32_t>(low));
  for (int64_t i = 0; i < low; ++i) {
    double sr = 0.0, si = 0.0;
    for (int32_t j = 0; j < F; ++j) {
      sr += g[j] * re[i + j];
      si += g[j] * im[i + j];
    }
    zl[i] = cdouble(sr * amp, si * amp);
  }
  const int64_t R = plan.R;
  const double invR = 1.0 / static_cast<double>(R);
  double* out = reinterpret_cast<double*>(z);
  for (int64_t i = 0, k = 0; k < n; ++i) {
    const double ar = zl[i].real(), ai = zl[i].imag();
    const double dr = zl[i + 1].real() - ar, di = zl[i + 1].imag() - ai;
    const int64_t stop = k + R < n ? k + R : n;
    for (int64_t r = 0; k < stop; ++r, ++k) {
      const double phi = static_cast<double>(r) * invR;
      out[2 * k] = ar + dr * phi;
      out[2 * k + 1] = ai + di * phi;
    }
  }
}

void rotate(cdouble* z, int64_t n, double freq, double fs) {
  if (freq == 0.0 || n == 0) return;
  constexpr int B = 256;
  double tr[B], ti[B];
  for (int r = 0; r < B; ++r) {
    const double c = freq * static_cast<double>(r) / fs;
    const double phase = 2.0 * kPi * (c - std::floor(c));
    tr[r] = std::cos(phase);
    ti[r] = std::sin(phase);
  }
  double* v = reinterpret_cast<double*>(z);
  for (int64_t k0 = 0; k0 < n; k0 += B) {
    const double c = freq * static_cast<double>(k0) / fs;
    const double phase = 2.0 * kPi * (c - std::floor(c));
    const double sr = std::cos(phase), si = std::sin(phase);
    const int64_t len = n - k0 < B ? n - k0 : B;
    for (int64_t r = 0; r < len; ++r) {
      const double pr = sr * tr[r] - si * ti[r];
      const double pi = sr * ti[r] + si * tr[r];
      const double xr = v[2 * (k0 + r)], xi = v[2 * (k0 + r) + 1];
      v[2 * (k0 + r)] = xr * pr - xi * pi;
      v[2 * (k0 + r) + 1] = xr * pi + xi * pr;
    }
  }
}

}  // namespace hfw
