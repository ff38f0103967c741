// hfwFadingSim(WattersonIn, varWatterson, varShapping)
//   -> {raios, RER, ED, WattersonOutAwgnIn, noise, AwgnOut}
#include "channel/fading_sim.h"
#include "gateway/block_adapter.h"

HFW_MEX_BLOCK(hfwFadingSim)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly; the caller supplies the random generator.
extern "C" HFW_EXPORT void hfwFadingSim(const hfw::DynArray<hfw::cdouble>* WattersonIn,
                                        const hfw::VarWatterson* varWatterson, const hfw::VarShapping* varShapping,
                                        hfw::Host* host, hfw::FadingSimOut* out) {
  *out = hfw::hfwFadingSim(*WattersonIn, *varWatterson, *varShapping, *host);
}
