// hfwBitRecover(DemodulatorIn, milstd) -> {DemodOutDemapIn, DemapOut}
#include "demod/bit_recover.h"
#include "gateway/block_adapter.h"

HFW_MEX_BLOCK(hfwBitRecover)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwBitRecover(const hfw::DynArray<hfw::cdouble>* DemodulatorIn, const hfw::Milstd* milstd,
                                         hfw::BitRecoverOut* result) {
  *result = hfw::hfwBitRecover(*DemodulatorIn, *milstd);
}
