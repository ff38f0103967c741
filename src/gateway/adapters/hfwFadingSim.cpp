// hfwFadingSim(WattersonIn, varWatterson, varShapping)
//   -> {raios, RER, ED, WattersonOutAwgnIn, noise, AwgnOut}
#include "channel/fading_sim.h"
#include "gateway/gateway.h"
#include "gateway/marshal.h"

HFW_MEX_DELIVERABLE(hfwFadingSim, 3)

static mxArray* hfwFadingSim_api(const mxArray* const prhs[], hfw::Host& host) {
  using namespace hfw;
  const auto WattersonIn = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwFadingSim", "WattersonIn"});
  const auto varWatterson = gw::importRecord<VarWatterson>(prhs[1], "hfwFadingSim", "varWatterson");
  const auto varShapping = gw::importRecord<VarShapping>(prhs[2], "hfwFadingSim", "varShapping");
  return gw::exportRecord(hfw::hfwFadingSim(WattersonIn, varWatterson, varShapping, host));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly; the caller supplies the random generator.
extern "C" HFW_EXPORT void hfwFadingSim(const hfw::DynArray<hfw::cdouble>* WattersonIn,
                                        const hfw::VarWatterson* varWatterson, const hfw::VarShapping* varShapping,
                                        hfw::Host* host, hfw::FadingSimOut* out) {
  *out = hfw::hfwFadingSim(*WattersonIn, *varWatterson, *varShapping, *host);
}
