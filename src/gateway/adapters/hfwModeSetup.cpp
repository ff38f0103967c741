// hfwModeSetup(varmilstd) -> milstd
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "params/milstd.h"

HFW_MEX_DELIVERABLE(hfwModeSetup, 1)

static mxArray* hfwModeSetup_api(const mxArray* const prhs[], hfw::Host&) {
  const auto varmilstd = hfw::gw::importRecord<hfw::VarMilstd>(prhs[0], "hfwModeSetup", "varmilstd");
  const hfw::Milstd milstd = hfw::hfwModeSetup(varmilstd);
  return hfw::gw::exportRecord(milstd);
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwModeSetup(const hfw::VarMilstd* varmilstd, hfw::Milstd* milstd) {
  *milstd = hfw::hfwModeSetup(*varmilstd);
}
