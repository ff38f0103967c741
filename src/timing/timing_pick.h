// hfwTimingPick: one sample per symbol from the frame start onwards.
#pragma once

#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"
#include "params/var_shapping.h"

namespace hfw {

struct TimingPickOut {
  DynArray<cdouble> out;  // SyncSymbolIn(s), SyncSymbolIn(s + L), ... (zeros past the end)
};

template <>
struct RecordDesc<TimingPickOut> {
  using R = TimingPickOut;
  static constexpr FieldDesc<R> fields[] = {
      {"out", &R::out, ShapeRule::column()},
  };
};

// Picks K samples spaced oversamplingFactor apart starting at the one-based
// sample FrameStartSample. K is the number of symbol periods left in the
// signal once the transients of both filters (2 * pulseDelay periods in all)
// are taken off. Positions past the end of the signal read zeros.
TimingPickOut hfwTimingPick(const DynArray<cdouble>& SyncSymbolIn, double FrameStartSample,
                            const VarShapping& varShapping);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwTimingPick, "SyncSymbolIn", "FrameStartSample", "varShapping")

// The symbol count K above (the element count of (h+1):L:(n-h), h = 2*D*L),
// with the integer and index checks that guard that sequence.
int64_t timingSymbolCount(int64_t n, double pulseDelay, double oversamplingFactor);

}  // namespace hfw
