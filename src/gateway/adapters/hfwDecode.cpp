// hfwDecode(llr, milstd) -> {bits, coded, flips, metric}
#include "fec/decode.h"
#include "gateway/gateway.h"
#include "gateway/marshal.h"

HFW_MEX_DELIVERABLE(hfwDecode, 2)

static mxArray* hfwDecode_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto llr = gw::importReal(prhs[0], ShapeRule::column(), gw::Origin{"hfwDecode", "llr"});
  const auto milstd = gw::importRecord<Milstd>(prhs[1], "hfwDecode", "milstd");
  return gw::exportRecord(hfw::hfwDecode(llr, milstd));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwDecode(const hfw::DynArray<double>* llr, const hfw::Milstd* milstd,
                                     hfw::DecodeOut* result) {
  *result = hfw::hfwDecode(*llr, *milstd);
}
