/*
 * Applies the rules for sizes, remainders and ranges while values are still doubles, and casts to
 * integers only once the range is known, since an out-of-range cast is undefined in C++.
 * reshapeRows derives the column count and leaves the checks to reshapeDims; no state is kept
 * between calls.
 */
#include "runtime/numeric.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/run_error.h"

namespace hfw {

double checkSizeArg(double v, const std::string& about) {
  // NaN differs from its own floor and fails here; infinity equals its floor, hence the second
  // test. Negative whole numbers pass.
  if (std::floor(v) != v || std::isinf(v)) raiseCatalogueErrorAbout("Coder:MATLAB:NonIntegerInput", about);
  if (v > 2147483647.0) raiseCatalogueErrorAbout("Coder:MATLAB:pmaxsize", about);
  return v;
}

std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string shapingText(const char* what, int64_t count, const char* unit, const char* blockName, double block) {
  return std::string("Reshaping ") + what + ": " + std::to_string(count) + " " + unit + " into blocks of " +
         blockName + " = " + numberText(block) + "; it must hold a whole number of blocks.";
}

static int32_t toInt32Sat(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

Dims reshapeDims(int64_t m, double r, double c, const std::string& about) {
  checkSizeArg(r, about);
  checkSizeArg(c, about);
  const int32_t ri = toInt32Sat(r);
  const int32_t ci = toInt32Sat(c);
  // An empty source still allows an extent of 1: for m = 0, 1-by-0 passes and 2-by-0 is refused.
  const int64_t limit = m > 1 ? m : 1;
  if (ri > limit) raiseCatalogueErrorAbout("Coder:toolbox:reshape_emptyReshapeLimit", about);
  if (ci > limit) raiseCatalogueErrorAbout("Coder:toolbox:reshape_emptyReshapeLimit", about);
  if (ri < 0) checkNonNegative(ri, HFW_SITE("reshape rows"));
  if (ci < 0) checkNonNegative(ci, HFW_SITE("reshape columns"));
  if (static_cast<int64_t>(ri) * ci != m) raiseCatalogueErrorAbout("Coder:MATLAB:getReshapeDims_notSameNumel", about);
  return Dims{ri, ci};
}

Dims reshapeRows(int64_t m, double r, const std::string& about) {
  // For m = 100 and r = 2176 the quotient is about 0.046, so a partial block fails as a
  // non-integer size.
  return reshapeDims(m, r, static_cast<double>(m) / r, about);
}

double modRule(double x, double y) {
  if (y == 0.0) return x;
  if (std::floor(y) == y) return x - std::floor(x / y) * y;
  const double q = x / y;
  // A quotient within rounding of a whole number counts as exact: 0.3 / 0.1 gives
  // 2.9999999999999996, so the result is 0.
  if (std::fabs(q - std::round(q)) <= 2.220446049250313e-16 * std::fabs(q)) return 0.0;
  return (q - std::floor(q)) * y;
}

uint16_t toUint16(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r <= 0.0) return 0;
  if (r >= 65535.0) return 65535;
  return static_cast<uint16_t>(r);
}

DynArray<double> colonDouble(double a, double d, double b) {
  DynArray<double> out(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(a) || std::isnan(d) || std::isnan(b)) {
    out.resize(1, 1);
    out[0] = nan;
    return out;
  }
  if (d == 0.0 || (a < b && d < 0.0) || (b < a && d > 0.0)) {
    out.resize(1, 0);
    return out;
  }
  if (std::isinf(a) || std::isinf(d) || std::isinf(b)) {
    if (!std::isinf(d) && a != b) raiseCatalogueError("Coder:MATLAB:pmaxsize");
    out.resize(1, 1);
    out[0] = nan;
    return out;
  }
  // Rounds the number of steps to the nearest whole number, then corrects it by the signed
  // overshoot c. 0:0.1:0.3 gives q = 3 and a tiny c, so the last element is exactly b; 0:2:5 also
  // gives q = 3 but reaches 6, so 3 elements remain, ending at 4.
  const double q = std::floor((b - a) / d + 0.5);
  const double an = a + q * d;
  const double c = d > 0.0 ? an - b : b - an;
  const double mx = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
  double count;
  double last;
  if (std::fabs(c) < 4.440892098500626e-16 * mx) {
    count = q + 1.0;
    last = b;
  } else if (c > 0.0) {
    count = q;
    last = a + (q - 1.0) * d;
  } else {
    count = q + 1.0;
    last = an;
  }
  if (count > 2147483647.0) raiseCatalogueError("Coder:MATLAB:pmaxsize");
  if (count < 0.0) count = 0.0;
  const int32_t n = static_cast<int32_t>(count);
  out.resize(1, n);
  if (n == 0) return out;
  out[0] = a;
  if (n > 1) {
    out[n - 1] = last;
    const int32_t m = (n - 1) / 2;
    // Fills from both ends towards the middle, so rounding errors do not pile up at one end; for n
    // = 5 the centre out[2] is the mean of the ends.
    for (int32_t k = 1; k < m; ++k) {
      out[k] = a + k * d;
      out[n - 1 - k] = last - k * d;
    }
    if (((n - 1) % 2) == 0) {
      out[m] = (a + last) / 2.0;
    } else {
      out[m] = a + m * d;
      out[m + 1] = last - m * d;
    }
  }
  return out;
}

// The division truncates: 1:3:9 gives 8 / 3 + 1 = 3. An empty 1:5:0 would give 1, hence the
// precondition; step must not be 0.
int64_t colonCount(int64_t first, int64_t step, int64_t last) { return (last - first) / step + 1; }

}  // namespace hfw
