// hfwPulseShaper: zero stuffing and root-raised-cosine transmit filtering.
#pragma once

#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"
#include "params/var_shapping.h"

namespace hfw {

struct PulseShaperOut {
  DynArray<double> filter{2};  // 1-by-N taps
  DynArray<cdouble> out;       // (F*L + N - 1)-by-1 oversampled signal
};

template <>
struct RecordDesc<PulseShaperOut> {
  using R = PulseShaperOut;
  static constexpr FieldDesc<R> fields[] = {
      {"filter", &R::filter, ShapeRule::row()},
      {"out", &R::out, ShapeRule::column()},
  };
};

// Inserts L - 1 zeros after every symbol of `ShappingIn` and convolves the
// result with rrc_fir's taps.
PulseShaperOut hfwPulseShaper(const DynArray<cdouble>& ShappingIn, const VarShapping& varShapping);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwPulseShaper, "ShappingIn", "varShapping")

}  // namespace hfw
