// The gain process of one fading path: complex white Gaussian noise at a low
// rate through a filter whose power response is a Gaussian of standard
// deviation spread/2 (the two-sigma spread), linearly interpolated up to the
// sample rate. The process runs continuously over the whole call.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw {

// The low rate is at least this many standard deviations of the Doppler
// spectrum: the linear interpolation then loses at most 0.06 dB at the
// spectrum's -20 dB points (3 sigma) and its images lie 64 sigma away.
inline constexpr double kLowRatePerSigma = 64.0;

struct GaussianFadingPlan {
  int64_t R = 1;            // output samples per low-rate sample
  DynArray<double> filter;  // Gaussian taps at the low rate, sum of squares 1
  double interpGain = 1.0;  // undoes the mean power linear interpolation loses
};

// Plan for a two-sigma spread `spread` > 0 at sample rate fs.
GaussianFadingPlan planGaussianFading(double spread, double fs);

// Complex white draws the process needs for n output samples.
int64_t whiteDrawCount(const GaussianFadingPlan& plan, int64_t n);

// Gains z[0 .. n) of mean power `power` (linear) from whiteDrawCount(plan, n)
// complex white values given as real parts `re` and imaginary parts `im`,
// each a standard normal deviate.
void gaussianFadingGains(const GaussianFadingPlan& plan, const double* re, const double* im, double power,
                         int64_t n, cdouble* z);

// z[k] *= exp(i 2 pi freq k / fs) for k = 0 .. n-1 (the phase of each block of
// samples is computed afresh, so no rounding builds up along the signal).
void rotate(cdouble* z, int64_t n, double freq, double fs);

}  // namespace hfw
