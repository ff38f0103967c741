// hfwTimingPick(SyncSymbolIn, FrameStartSample, varShapping) -> {out}
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "timing/timing_pick.h"

HFW_MEX_DELIVERABLE(hfwTimingPick, 3)

static mxArray* hfwTimingPick_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto signal = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwTimingPick", "SyncSymbolIn"});
  const double start = gw::importScalar(prhs[1], gw::Origin{"hfwTimingPick", "FrameStartSample"});
  const auto varShapping = gw::importRecord<VarShapping>(prhs[2], "hfwTimingPick", "varShapping");
  return gw::exportRecord(hfw::hfwTimingPick(signal, start, varShapping));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwTimingPick(const hfw::DynArray<hfw::cdouble>* SyncSymbolIn, double FrameStartSample,
                                         const hfw::VarShapping* varShapping, hfw::TimingPickOut* result) {
  *result = hfw::hfwTimingPick(*SyncSymbolIn, FrameStartSample, *varShapping);
}
