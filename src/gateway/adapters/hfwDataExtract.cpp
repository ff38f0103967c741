// hfwDataExtract(DemultiplexIn, milstd) -> {out}
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "reorder/data_extract.h"

HFW_MEX_DELIVERABLE(hfwDataExtract, 2)

static mxArray* hfwDataExtract_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto symbols = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwDataExtract", "DemultiplexIn"});
  const auto milstd = gw::importRecord<Milstd>(prhs[1], "hfwDataExtract", "milstd");
  return gw::exportRecord(hfw::hfwDataExtract(symbols, milstd));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwDataExtract(const hfw::DynArray<hfw::cdouble>* DemultiplexIn, const hfw::Milstd* milstd,
                                          hfw::DataExtractOut* result) {
  *result = hfw::hfwDataExtract(*DemultiplexIn, *milstd);
}
