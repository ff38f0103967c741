// hfwMatchShaper(MatchedFilterIn, varShapping) -> {filter, filterDelay, out}
#include "gateway/block_adapter.h"
#include "shaping/match_shaper.h"

HFW_MEX_BLOCK(hfwMatchShaper)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwMatchShaper(const hfw::DynArray<hfw::cdouble>* MatchedFilterIn,
                                          const hfw::VarShapping* varShapping, hfw::MatchShaperOut* out) {
  *out = hfw::hfwMatchShaper(*MatchedFilterIn, *varShapping);
}
