// Band-limited interpolation of a sampled signal at arbitrary positions: the
// Kaiser-windowed sinc of frac_delay.h tabulated at kResamplePhases fractions
// and interpolated linearly between them. Used to give a signal a sample clock
// of its own (the channel's clock offset) and by the receiver to sample the
// matched filter's output on its own estimate of the transmitter's clock.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw {

inline constexpr int kResamplePhases = 512;

// x at position p (zero-based, in samples; x is zero outside [0, n)).
cdouble interpolateAt(const cdouble* x, int64_t n, double p);

// The signal as a receiver whose clock runs fast by `ppm` parts per million
// samples it: y[k] = x(k / (1 + ppm 1e-6)), as many samples as fall inside x.
DynArray<cdouble> resampleClock(const DynArray<cdouble>& x, double ppm);

}  // namespace hfw
