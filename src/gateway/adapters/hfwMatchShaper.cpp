// hfwMatchShaper(MatchedFilterIn, varShapping) -> {filter, filterDelay, out}
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "shaping/match_shaper.h"

HFW_MEX_DELIVERABLE(hfwMatchShaper, 2)

static mxArray* hfwMatchShaper_api(const mxArray* const prhs[], hfw::Host&) {
  using namespace hfw;
  const auto MatchedFilterIn =
      gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwMatchShaper", "MatchedFilterIn"});
  const auto varShapping = gw::importRecord<VarShapping>(prhs[1], "hfwMatchShaper", "varShapping");
  return gw::exportRecord(hfw::hfwMatchShaper(MatchedFilterIn, varShapping));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwMatchShaper(const hfw::DynArray<hfw::cdouble>* MatchedFilterIn,
                                          const hfw::VarShapping* varShapping, hfw::MatchShaperOut* out) {
  *out = hfw::hfwMatchShaper(*MatchedFilterIn, *varShapping);
}
