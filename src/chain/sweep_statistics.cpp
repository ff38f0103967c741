// A point's intervals: Wilson's over bits, widened across links on fading
// (Student's t), and the exact Poisson interval of decoded error events.
#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/gamma.hpp>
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

// Student's t, 97.5% quantile.
double tQuantile975(int64_t dof) {
  return boost::math::quantile(boost::math::students_t(static_cast<double>(dof)), 0.975);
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
  // The exact (Garwood) ends: P(X >= k; lo) = 0.025 and P(X <= k; hi) = 0.025,
  // through the regularised incomplete gamma function's inverse.
  lo = k == 0 ? 0.0 : boost::math::gamma_p_inv(static_cast<double>(k), 0.025);
  hi = boost::math::gamma_p_inv(static_cast<double>(k) + 1, 0.975);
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
