// hfwAcquire's coarse search: the differential metric of the preamble's
// fixed subsection at every sample offset of the signal.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

struct PreambleCandidate {
  int64_t best = -1;   // zero-based sample offset of the strongest candidate whose metric reaches the threshold; -1: none
  double bestAbs = 0;  // size of its differential value
  double bestRho = 0;  // its metric
  double topRho = 0;   // the largest metric at any offset
};

// x: L samples per symbol. The fixed subsection is nFixa Walsh symbols
// (dibits[0..nFixa)) spread by the sequence pn (256 symbols); it is cut into
// segments of G symbols (16, 32 or 64). At offset t, segment j's value s_j is
// the correlation of x[t + m L] with the subsection's symbols m of segment j;
// the differential value is the sum over j >= 1 of s_j conj(s_{j-1}), and
// the metric is its size over (J - 1) / J times the sum of |s_j|^2 (J
// segments). Single precision, the same bits on every instruction set.
PreambleCandidate searchFixedSubsection(const DynArray<cdouble>& x, int64_t L, int G, const cdouble* pn,
                                        const int* dibits, int nFixa, double threshold);

}  // namespace hfw::receiver
