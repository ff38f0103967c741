// Delays by a whole number of samples plus a fraction, by band-limited
// interpolation: a Kaiser-windowed sinc of 2*kFracHalf taps.
//
// For a signal confined to |f| <= 0.17 cycles per sample (the transmit
// filter's output at 4 samples per symbol, roll-off 0.35) the response differs
// from the exact delay by less than -100 dB; up to 0.34 cycles per sample (2
// samples per symbol) by less than -90 dB.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw {

inline constexpr int kFracHalf = 12;
inline constexpr double kFracKaiserBeta = 10.0;

// Splits `samples` (>= 0) into whole + fraction; a fraction within 1e-9
// (relative) of a whole number is taken as whole.
struct SampleDelay {
  int64_t whole;
  double fraction;  // 0 <= fraction < 1
};
SampleDelay splitDelay(double samples);

// The 2*kFracHalf taps h[t] for a delay by `fraction` in (0, 1): output k takes
// sum over t of h[t] u[k - t + kFracHalf - 1].
void fracDelayTaps(double fraction, double* h);

// Padding, in samples, that addDelayed needs on each side of its input.
inline constexpr int kDelayPad = 2 * kFracHalf;

// y[k] += u delayed by d, for k = 0 .. total-1. `u` points at n samples with
// kDelayPad zero samples before and after them. Whole delays copy; fractional
// ones filter, each output taking its taps in order.
void addDelayed(const cdouble* u, int64_t n, SampleDelay d, cdouble* y, int64_t total);

}  // namespace hfw
