// hfwUnshuffle(DeinterleaverIn, milstd) -> {out}
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "reorder/unshuffle.h"

HFW_MEX_DELIVERABLE(hfwUnshuffle, 2)

static mxArray* hfwUnshuffle_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto bits = gw::importReal(prhs[0], ShapeRule::column(), gw::Origin{"hfwUnshuffle", "DeinterleaverIn"});
  const auto milstd = gw::importRecord<Milstd>(prhs[1], "hfwUnshuffle", "milstd");
  return gw::exportRecord(hfw::hfwUnshuffle(bits, milstd));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwUnshuffle(const hfw::DynArray<double>* DeinterleaverIn, const hfw::Milstd* milstd,
                                        hfw::UnshuffleOut* result) {
  *result = hfw::hfwUnshuffle(*DeinterleaverIn, *milstd);
}
