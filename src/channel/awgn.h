// Complex white Gaussian noise from the host generator.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"
#include "runtime/host.h"

namespace hfw {

// `total` samples of variance 1/P per complex sample, P = 10^(EsNodB/10) (the
// symbol energy taken as 1): two host columns A = randn(total, 1) and then
// B = randn(total, 1), w = sigma (A + iB) with sigma = sqrt((1/P)/2).
DynArray<cdouble> whiteNoise(int32_t total, double EsNodB, Host& host);

}  // namespace hfw
