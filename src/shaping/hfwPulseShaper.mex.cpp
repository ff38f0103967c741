// hfwPulseShaper(ShappingIn, varShapping) -> {filter, out}
#include "gateway/block_adapter.h"
#include "shaping/pulse_shaper.h"

HFW_MEX_BLOCK(hfwPulseShaper)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwPulseShaper(const hfw::DynArray<hfw::cdouble>* ShappingIn,
                                          const hfw::VarShapping* varShapping, hfw::PulseShaperOut* out) {
  *out = hfw::hfwPulseShaper(*ShappingIn, *varShapping);
}
