// hfwSoftDemap(symbols, noiseVar, milstd) -> {llr}
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "receiver/soft_demap.h"

HFW_MEX_DELIVERABLE(hfwSoftDemap, 3)

static mxArray* hfwSoftDemap_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto symbols = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwSoftDemap", "symbols"});
  const auto noiseVar = gw::importReal(prhs[1], ShapeRule::column(), gw::Origin{"hfwSoftDemap", "noiseVar"});
  const auto milstd = gw::importRecord<Milstd>(prhs[2], "hfwSoftDemap", "milstd");
  return gw::exportRecord(hfw::hfwSoftDemap(symbols, noiseVar, milstd));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwSoftDemap(const hfw::DynArray<hfw::cdouble>* symbols, const hfw::DynArray<double>* noiseVar,
                                        const hfw::Milstd* milstd, hfw::SoftDemapOut* result) {
  *result = hfw::hfwSoftDemap(*symbols, *noiseVar, *milstd);
}
