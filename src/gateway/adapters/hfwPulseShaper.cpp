// hfwPulseShaper(ShappingIn, varShapping) -> {filter, out}
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "shaping/pulse_shaper.h"

HFW_MEX_DELIVERABLE(hfwPulseShaper, 2)

static mxArray* hfwPulseShaper_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto ShappingIn = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwPulseShaper", "ShappingIn"});
  const auto varShapping = gw::importRecord<VarShapping>(prhs[1], "hfwPulseShaper", "varShapping");
  return gw::exportRecord(hfw::hfwPulseShaper(ShappingIn, varShapping));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwPulseShaper(const hfw::DynArray<hfw::cdouble>* ShappingIn,
                                          const hfw::VarShapping* varShapping, hfw::PulseShaperOut* out) {
  *out = hfw::hfwPulseShaper(*ShappingIn, *varShapping);
}
