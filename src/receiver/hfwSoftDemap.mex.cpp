// hfwSoftDemap(symbols, noiseVar, milstd) -> {llr}
#include "gateway/block_adapter.h"
#include "receiver/soft_demap.h"

HFW_MEX_BLOCK(hfwSoftDemap)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwSoftDemap(const hfw::DynArray<hfw::cdouble>* symbols, const hfw::DynArray<double>* noiseVar,
                                        const hfw::Milstd* milstd, hfw::SoftDemapOut* result) {
  *result = hfw::hfwSoftDemap(*symbols, *noiseVar, *milstd);
}
