// hfwBitRecover(DemodulatorIn, milstd) -> {DemodOutDemapIn, DemapOut}
#include "demod/bit_recover.h"
#include "gateway/gateway.h"
#include "gateway/marshal.h"

HFW_MEX_DELIVERABLE(hfwBitRecover, 2)

static mxArray* hfwBitRecover_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto symbols = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwBitRecover", "DemodulatorIn"});
  const auto milstd = gw::importRecord<Milstd>(prhs[1], "hfwBitRecover", "milstd");
  return gw::exportRecord(hfw::hfwBitRecover(symbols, milstd));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwBitRecover(const hfw::DynArray<hfw::cdouble>* DemodulatorIn, const hfw::Milstd* milstd,
                                         hfw::BitRecoverOut* result) {
  *result = hfw::hfwBitRecover(*DemodulatorIn, *milstd);
}
