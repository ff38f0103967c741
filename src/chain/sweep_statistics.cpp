// A point's intervals: Wilson's over bits, widened across links on fading
// (Student's t), and the exact Poisson interval of decoded error events.
#include <algorithm>
#include <cmath>
#include <limits>

#include "chain/sweep.h"

namespace hfw::chain {

namespace {

void wilson(int64_t k, int64_t n, double& lo, double& hi) {
  const double z = 1.959963984540054;
  if (n == 0) {
    lo = hi = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double nn = static_cast<double>(n);
  const double ph = static_cast<double>(k) / nn;
  const double den = 1 + z * z / nn;
  const double mid = (ph + z * z / (2 * nn)) / den;
  const double half = z * std::sqrt(ph * (1 - ph) / nn + z * z / (4 * nn * nn)) / den;
  lo = std::max(0.0, mid - half);
  hi = std::min(1.0, mid + half);
}

// Student's t, 97.5% quantile, for 1..30 degrees of freedom; above 30 the
// Cornish-Fisher expansion in the normal quantile (error below 1e-6).
double tQuantile975(int64_t dof) {
  static const double table[30] = {12.706205, 4.302653, 3.182446, 2.776445, 2.570582, 2.446912, 2.364624, 2.306004,
                                   2.262157,  2.228139, 2.200985, 2.178813, 2.160369, 2.144787, 2.131450, 2.119905,
                                   2.109816,  2.100922, 2.093024, 2.085963, 2.079614, 2.073873, 2.068658, 2.063899,
                                   2.059539,  2.055529, 2.051831, 2.048407, 2.045230, 2.042272};
  if (dof >= 1 && dof <= 30) return table[dof - 1];
  const double z = 1.959963984540054, v = static_cast<double>(dof);
  const double g1 = (z * z * z + z) / 4;
  const double g2 = (5 * std::pow(z, 5) + 16 * std::pow(z, 3) + 3 * z) / 96;
  const double g3 = (3 * std::pow(z, 7) + 19 * std::pow(z, 5) + 17 * std::pow(z, 3) - 15 * z) / 384;
  const double g4 =
      (79 * std::pow(z, 9) + 776 * std::pow(z, 7) + 1482 * std::pow(z, 5) - 1920 * std::pow(z, 3) - 945 * z) / 92160;
  return z + g1 / v + g2 / (v * v) + g3 / (v * v * v) + g4 / (v * v * v * v);
}

// The standard error of the ratio estimate p across links (the links being
// the independent samples).
double acrossLinksError(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, double p) {
  double ss = 0;
  int64_t n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const double d = static_cast<double>(errors[i]) - p * static_cast<double>(bits[i]);
    ss += d * d;
    n += bits[i];
  }
  const double L = static_cast<double>(errors.size());
  return std::sqrt(L / (L - 1) * ss) / static_cast<double>(n);
}


}  // namespace

// On fading, links are the independent trials: the interval is at least the
// estimate k/n plus or minus Student's t times its spread across links, and
// one link (one fade) says nothing more than [0, 1].
static void widenAcrossLinks(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, int64_t k, int64_t n,
                             double& lo, double& hi) {
  const int64_t links = static_cast<int64_t>(errors.size());
  if (links < 2) {
    lo = 0;
    hi = 1;
    return;
  }
  const double p = static_cast<double>(k) / static_cast<double>(n);
  const double half = tQuantile975(links - 1) * acrossLinksError(errors, bits, p);
  lo = std::min(lo, std::max(0.0, p - half));
  hi = std::max(hi, std::min(1.0, p + half));
}

void berInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, bool fading, double& lo,
                 double& hi) {
  int64_t k = 0, n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    k += errors[i];
    n += bits[i];
  }
  wilson(k, n, lo, hi);
  if (fading && n > 0) widenAcrossLinks(errors, bits, k, n, lo, hi);
}

void poissonInterval(int64_t k, double& lo, double& hi) {
  // P(X <= k; lambda) by its terms in log space; both ends by bisection.
  auto cdf = [](int64_t n, double lambda) {
    if (n < 0) return 0.0;
    double sum = 0, logTerm = -lambda;
    for (int64_t i = 0; i <= n; ++i) {
      if (i > 0) logTerm += std::log(lambda) - std::log(static_cast<double>(i));
      sum += std::exp(logTerm);
    }
    return std::min(1.0, sum);
  };
  auto solve = [&](int64_t n, double target) {  // lambda with cdf(n, lambda) = target (decreasing)
    double a = 0, b = static_cast<double>(n) + 20 * std::sqrt(static_cast<double>(n) + 1) + 20;
    for (int it = 0; it < 100; ++it) {
      const double mid = 0.5 * (a + b);
      (cdf(n, mid) > target ? a : b) = mid;
    }
    return 0.5 * (a + b);
  };
  if (k > 5000) {  // the normal limit of the square root, well within 1% here
    const double z = 1.959963984540054, r = std::sqrt(static_cast<double>(k));
    lo = (r - z / 2) * (r - z / 2);
    hi = (std::sqrt(static_cast<double>(k) + 1) + z / 2) * (std::sqrt(static_cast<double>(k) + 1) + z / 2);
    return;
  }
  lo = k == 0 ? 0.0 : solve(k - 1, 0.975);
  hi = solve(k, 0.025);
}

void decodedInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& events,
                     const std::vector<int64_t>& bits, bool fading, double& lo, double& hi) {
  int64_t k = 0, e = 0, n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    k += errors[i];
    e += events[i];
    n += bits[i];
  }
  if (n == 0) {
    lo = hi = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double elo = 0, ehi = 0;
  poissonInterval(e, elo, ehi);
  const double perEvent = e > 0 ? static_cast<double>(k) / static_cast<double>(e) : 1.0;
  lo = std::min(1.0, elo * perEvent / static_cast<double>(n));
  hi = std::min(1.0, ehi * perEvent / static_cast<double>(n));
  if (fading) widenAcrossLinks(errors, bits, k, n, lo, hi);
}



}  // namespace hfw::chain
