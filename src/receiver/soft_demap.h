// hfwSoftDemap: log-likelihood ratios of the coded bits from equalised data
// symbols, descrambled, in the order of hfwBitRecover's DemapOut.
#pragma once

#include <cstdint>

#include "params/milstd.h"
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
// (one value per symbol, or one for all). Exact: for the Gray quarter-turn
// mapping the two bits separate onto the two axes after a rotation by -45
// degrees; other phase mappings go through an exact log-sum-exp over all points.
// Phase constellations only (bitsToSym 1, 2 or 3).
SoftDemapOut hfwSoftDemap(const DynArray<cdouble>& symbols, const DynArray<double>& noiseVar, const Milstd& milstd);

// The kernel on plain spans. rot[j] undoes the scrambling of position j of a
// block (blockLength positions); nv has n values, or one when nvStride is 0.
// The quarter-turn Gray mapping (bit values 0, 1, 3, 2 on points 0, 1, 2, 3).
void softDemapQpsk(const cdouble* y, int64_t n, const double* nv, int nvStride, const cdouble* rot,
                   int64_t blockLength, double* llr);
// Any phase mapping of M = 2^bits points: values[k] is the bit group of point k.
void softDemapPsk(const cdouble* y, int64_t n, const double* nv, int nvStride, const cdouble* rot,
                  int64_t blockLength, int bits, const int* values, double* llr);

}  // namespace hfw
