// Random data bits from the host generator.
#pragma once

#include "runtime/dyn_array.h"
#include "runtime/host.h"

namespace hfw {

// Seeds the host generator with `seed` ("twister"), checks the bit count, draws
// rand(nBits, 1) and turns every uniform value u into the bit floor(2u). The
// caller's generator settings are restored before returning, also when the
// count is rejected or the draw fails. The result has one bit per value the
// host returned.
DynArray<double> randomBits(double nBits, double seed, Host& host);

}  // namespace hfw
