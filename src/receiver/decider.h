// Decisions on equalised data symbols: the nearest transmitted point, and the
// mean and variance of the point sent given a noisy estimate (what the
// equaliser's next pass cancels).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

inline constexpr double kPi = 3.141592653589793;

// tanh through one exponential (a soft symbol needs no more than that).
inline double fastTanh(double x) {
  // Beyond 19, exp(-2|x|) < 2^-54 and the quotient below rounds to 1 exactly.
  if (std::abs(x) > 19) return x < 0 ? -1.0 : 1.0;
  const double t = std::exp(-2.0 * std::abs(x));
  const double r = (1.0 - t) / (1.0 + t);
  return x < 0 ? -r : r;
}

// Nearest transmitted point at a data position: the ideal phase points turned
// by the position's scrambling.
struct Decider {
  int M = 4;
  std::vector<cdouble> rot;  // undoes the scrambling at each position of a block
  cdouble decide(cdouble x, int64_t j) const {
    const cdouble w = x * rot[j];
    cdouble p;
    if (M == 4) {
      p = std::abs(w.real()) >= std::abs(w.imag()) ? cdouble(w.real() >= 0 ? 1 : -1, 0)
                                                   : cdouble(0, w.imag() >= 0 ? 1 : -1);
    } else if (M == 2) {
      p = cdouble(w.real() >= 0 ? 1 : -1, 0);
    } else {
      double k = std::round(std::atan2(w.imag(), w.real()) * M / (2 * kPi));
      p = std::polar(1.0, 2 * kPi * k / M);
    }
    return p * std::conj(rot[j]);
  }
  // Mean of the point sent given an unbiased estimate x of noise variance v,
  // and the variance left about that mean. Exact for two and four points;
  // eight points take the nearest one.
  cdouble soft(cdouble x, double v, int64_t j, double& var) const {
    const cdouble w = x * rot[j];
    if (M == 4) {
      // Points 1, i, -1, -i: independent axes after a turn by -45 degrees.
      constexpr double h = 0.7071067811865476;
      const double u = (w.real() + w.imag()) * h, q = (w.imag() - w.real()) * h;
      const double mu = h * fastTanh(2 * h * u / v), mq = h * fastTanh(2 * h * q / v);
      const cdouble m((mu - mq) * h, (mu + mq) * h);
      var = std::max(0.0, 1.0 - std::norm(m));
      return m * std::conj(rot[j]);
    }
    if (M == 2) {
      const double m = fastTanh(2 * w.real() / v);
      var = std::max(0.0, 1.0 - m * m);
      return cdouble(m, 0) * std::conj(rot[j]);
    }
    var = std::min(1.0, v);
    return decide(x, j);
  }
};

}  // namespace hfw::receiver
