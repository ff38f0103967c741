// hfwDataExtract(DemultiplexIn, milstd) -> {out}
#include "gateway/block_adapter.h"
#include "reorder/data_extract.h"

HFW_MEX_BLOCK(hfwDataExtract)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwDataExtract(const hfw::DynArray<hfw::cdouble>* DemultiplexIn, const hfw::Milstd* milstd,
                                          hfw::DataExtractOut* result) {
  *result = hfw::hfwDataExtract(*DemultiplexIn, *milstd);
}
