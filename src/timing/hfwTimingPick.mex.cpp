// hfwTimingPick(SyncSymbolIn, FrameStartSample, varShapping) -> {out}
#include "gateway/block_adapter.h"
#include "timing/timing_pick.h"

HFW_MEX_BLOCK(hfwTimingPick)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwTimingPick(const hfw::DynArray<hfw::cdouble>* SyncSymbolIn, double FrameStartSample,
                                         const hfw::VarShapping* varShapping, hfw::TimingPickOut* result) {
  *result = hfw::hfwTimingPick(*SyncSymbolIn, FrameStartSample, *varShapping);
}
