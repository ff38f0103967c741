// hfwModeSetup(varmilstd) -> milstd
#include "gateway/block_adapter.h"
#include "params/milstd.h"

HFW_MEX_BLOCK(hfwModeSetup)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwModeSetup(const hfw::VarMilstd* varmilstd, hfw::Milstd* milstd) {
  *milstd = hfw::hfwModeSetup(*varmilstd);
}
