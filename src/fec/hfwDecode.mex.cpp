// hfwDecode(llr, milstd) -> {bits, coded, flips, metric}
#include "fec/decode.h"
#include "gateway/block_adapter.h"

HFW_MEX_BLOCK(hfwDecode)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwDecode(const hfw::DynArray<double>* llr, const hfw::Milstd* milstd,
                                     hfw::DecodeOut* result) {
  *result = hfw::hfwDecode(*llr, *milstd);
}
