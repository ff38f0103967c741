// hfwFrameLock(SincroFrameIn, milstd, varShapping) -> frame start sample (0 or 1 element)
#include "framesync/frame_lock.h"
#include "gateway/block_adapter.h"

HFW_MEX_BLOCK(hfwFrameLock)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwFrameLock(const hfw::DynArray<hfw::cdouble>* SincroFrameIn, const hfw::Milstd* milstd,
                                        const hfw::VarShapping* varShapping, hfw::DynArray<double>* frameStart) {
  *frameStart = hfw::hfwFrameLock(*SincroFrameIn, *milstd, *varShapping);
}
