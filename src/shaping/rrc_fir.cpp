#include "shaping/rrc_fir.h"

#include <cmath>

#include "runtime/call_site.h"
#include "runtime/checks.h"

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kMinusTwoPi = -6.283185307179586;
}  // namespace

DynArray<double> rrc_fir(double rolloffFactor, double pulseDelay, double oversamplingFactor) {
  HFW_CALL("rrc_fir");
  const double b = rolloffFactor;
  const double D = pulseDelay;
  const double L = oversamplingFactor;

  // The floor term is 0 for every finite L; for an infinite or NaN L it makes
  // the count NaN, which the integer check rejects.
  const double count = std::floor(0.0 * L + 1e-10) + ((L * 2.0) * D + 1.0);
  checkNonNegative(count, HFW_SITE("rrc_fir taps"));
  checkInteger(count, HFW_SITE("rrc_fir taps"));
  const int32_t N = checkSizeFits(count, HFW_SITE("rrc_fir taps"));

  DynArray<double> h = DynArray<double>::matrix(1, N);
  const double peakAt = L * D;
  // Every product and quotient below is evaluated left to right as written:
  // the halves of the pulse are computed tap by tap, never mirrored, so the
  // taps are exactly what the formulas give at t = k/L - D.
  for (int32_t k = 0; k < N; ++k) {
    const double kd = static_cast<double>(k);
    const double t = kd / L - D;
    double tap;
    if (kd == peakAt) {
      tap = ((b * 4.0) / ((1.0 - b * 16.0 * b * t * t) * kPi)) * (((1.0 - b) * kPi) / (b * 4.0) + 1.0);
    } else {
      const double d = 1.0 - b * 16.0 * b * t * t;
      if (d * d < 1e-6) {
        // At (or within rounding of) t = +-1/(4 beta) the general formula is
        // 0/0; this is its limit, the same for both signs of t.
        const double u = ((1.0 - b) * kPi) / (b * 4.0);
        const double v = ((b + 1.0) * kPi) / (b * 4.0);
        tap = ((std::cos(u) * (1.0 - b) * kPi - std::sin(v) * ((b + 1.0) * kPi)) - std::sin(u) * 4.0 * b) /
              kMinusTwoPi;
      } else {
        tap = (std::cos((b + 1.0) * kPi * t) + std::sin(((1.0 - b) * kPi) * t) * (1.0 / (b * 4.0 * t))) *
              ((b * 4.0) / ((1.0 - b * 16.0 * b * t * t) * kPi));
      }
    }
    h[k] = tap;
  }

  // Unit energy: the dot product in index order, then one division per tap.
  double energy = 0.0;
  for (int32_t k = 0; k < N; ++k) energy += h[k] * h[k];
  const double root = std::sqrt(energy);
  for (int32_t k = 0; k < N; ++k) h[k] = h[k] / root;
  return h;
}

}  // namespace hfw
