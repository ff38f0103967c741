// hfwSoftDemap: log-likelihood ratios of the coded bits from equalised data
// symbols, descrambled, in the order of hfwBitRecover's DemapOut.
#pragma once

#include <cstdint>

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct SoftDemapOut {
  DynArray<double> llr;  // bitsToSym values per symbol, most significant bit first
};

template <>
struct RecordDesc<SoftDemapOut> {
  using R = SoftDemapOut;
  static constexpr FieldDesc<R> fields[] = {
      {"llr", &R::llr, ShapeRule::column()},
  };
};

// llr = ln(P(b = 0 | y) / P(b = 1 | y)) for every bit, with y = x + n, x the
// transmitted (scrambled) point and n circular Gaussian of variance noiseVar
// (one value per symbol, or one for all). Exact for every constellation
// (Constellation::llr): for the Gray quarter-turn mapping the two bits separate
// onto the two axes after a rotation by -45 degrees; every other alphabet goes
// through an exact log-sum-exp over all its points.
SoftDemapOut hfwSoftDemap(const DynArray<cdouble>& symbols, const DynArray<double>& noiseVar, const Milstd& milstd);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwSoftDemap, "symbols", "noiseVar", "milstd")

// The ratios hfwSoftDemap gives (exact), or the max-log ones
// (Constellation::llrMaxLog: per bit, the squared distance to the nearest
// point whose bit is 1 minus that to the nearest whose bit is 0, over the
// noise variance), with hfwSoftDemap's checks and errors. The two differ on
// the QAM alphabets only.
enum class Demapper { kExact, kMaxLog };
SoftDemapOut softDemap(const DynArray<cdouble>& symbols, const DynArray<double>& noiseVar, const Milstd& milstd,
                       Demapper kind);

// The other way, for an iterative receiver: from a priori ratios of the bits
// (n symbols' worth, in the order of `llr` above) the mean of each transmitted
// (scrambled) point and its variance about that mean, the bits taken as
// independent. milstd as hfwSoftDemap has accepted it; symbol i sits at
// position i mod dataLength of its block.
void softSymbols(const double* llr, int64_t n, const Milstd& milstd, cdouble* mean, double* var);

}  // namespace hfw
