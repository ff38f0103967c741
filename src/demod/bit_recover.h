// hfwBitRecover: hard decisions, descrambling and demapping of the data symbols.
#pragma once

#include <cstdint>

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct BitRecoverOut {
  DynArray<double> DemodOutDemapIn;  // descrambled symbol number of every received symbol
  DynArray<double> DemapOut;         // bitsToSym bits per symbol, most significant first
};

template <>
struct RecordDesc<BitRecoverOut> {
  using R = BitRecoverOut;
  static constexpr FieldDesc<R> fields[] = {
      {"DemodOutDemapIn", &R::DemodOutDemapIn, ShapeRule::column()},
      {"DemapOut", &R::DemapOut, ShapeRule::column()},
  };
};

// Phase constellations (bitsToSym <= 3) are descrambled by rotating the
// received symbols back before deciding against ideal phase points; the others
// are decided against milstd.constellation and descrambled by exclusive-or on
// the decided numbers.
BitRecoverOut hfwBitRecover(const DynArray<cdouble>& DemodulatorIn, const DemapTables& milstd);

inline BitRecoverOut hfwBitRecover(const DynArray<cdouble>& DemodulatorIn, const Milstd& milstd) {
  return hfwBitRecover(DemodulatorIn, narrowView<DemapTables>(milstd));
}

// The block as the host calls it (its signature row): the host passes the
// whole milstd; only the fields above are copied in.
using BitRecoverEntry = BitRecoverOut (*)(const DynArray<cdouble>&, const DemapTables&);
HFW_BLOCK_TYPED(hfwBitRecover, BitRecoverEntry, "DemodulatorIn", "milstd")

// Minimum-distance decision of every received value against the P reference
// points: the zero-based index of the nearest point by hypot distance, the
// lowest index on equal distances, NaN distances passed over, 0 when all are
// NaN. Written to `decision` as doubles.
void decideNearest(const cdouble* received, int64_t count, const cdouble* points, int32_t P, double* decision);

}  // namespace hfw
