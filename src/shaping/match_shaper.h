// hfwMatchShaper: the receive filter matched to the transmit pulse.
#pragma once

#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"
#include "params/var_shapping.h"

namespace hfw {

struct MatchShaperOut {
  DynArray<double> filter{2};  // 1-by-N taps
  double filterDelay = 0;      // pulseDelay: this filter's delay in symbol periods
  DynArray<cdouble> out;       // (B + N - 1)-by-1
};

template <>
struct RecordDesc<MatchShaperOut> {
  using R = MatchShaperOut;
  static constexpr FieldDesc<R> fields[] = {
      {"filter", &R::filter, ShapeRule::row()},
      {"filterDelay", &R::filterDelay, ShapeRule::scalar()},
      {"out", &R::out, ShapeRule::column()},
  };
};

// Convolves the received samples with rrc_fir's taps (no resampling).
MatchShaperOut hfwMatchShaper(const DynArray<cdouble>& MatchedFilterIn, const VarShapping& varShapping);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwMatchShaper, "MatchedFilterIn", "varShapping")

}  // namespace hfw
