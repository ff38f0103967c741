// hfwFrameLock(SincroFrameIn, milstd, varShapping) -> frame start sample (0 or 1 element)
#include "framesync/frame_lock.h"
#include "gateway/gateway.h"
#include "gateway/marshal.h"

HFW_MEX_DELIVERABLE(hfwFrameLock, 3)

static mxArray* hfwFrameLock_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto signal = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwFrameLock", "SincroFrameIn"});
  const auto milstd = gw::importRecord<Milstd>(prhs[1], "hfwFrameLock", "milstd");
  const auto varShapping = gw::importRecord<VarShapping>(prhs[2], "hfwFrameLock", "varShapping");
  return gw::exportArray(hfw::hfwFrameLock(signal, milstd, varShapping));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwFrameLock(const hfw::DynArray<hfw::cdouble>* SincroFrameIn, const hfw::Milstd* milstd,
                                        const hfw::VarShapping* varShapping, hfw::DynArray<double>* frameStart) {
  *frameStart = hfw::hfwFrameLock(*SincroFrameIn, *milstd, *varShapping);
}
