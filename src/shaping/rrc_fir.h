// Root-raised-cosine tap design shared by the transmit and matched filters.
#pragma once

#include "runtime/dyn_array.h"

namespace hfw {

// Taps of the unit-energy root-raised-cosine pulse with roll-off `rolloffFactor`,
// truncated to `pulseDelay` symbol periods either side of its peak and sampled
// `oversamplingFactor` times per symbol: a 1-by-N row, N = 2*L*D + 1. A tap
// count that is not a non-negative whole number ends the call.
DynArray<double> rrc_fir(double rolloffFactor, double pulseDelay, double oversamplingFactor);

}  // namespace hfw
