// hfwUnshuffle(DeinterleaverIn, milstd) -> {out}
#include "gateway/block_adapter.h"
#include "reorder/unshuffle.h"

HFW_MEX_BLOCK(hfwUnshuffle)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwUnshuffle(const hfw::DynArray<double>* DeinterleaverIn, const hfw::Milstd* milstd,
                                        hfw::UnshuffleOut* result) {
  *result = hfw::hfwUnshuffle(*DeinterleaverIn, *milstd);
}
