#include "shaping/match_shaper.h"

#include "runtime/call_site.h"
#include "shaping/conv.h"
#include "shaping/rrc_fir.h"
#include "runtime/stage_clock.h"

namespace hfw {

MatchShaperOut hfwMatchShaper(const DynArray<cdouble>& MatchedFilterIn, const VarShapping& varShapping) {
  HFW_CALL("hfwMatchShaper");
  stageclock::Scope clock("matched filter");
  MatchShaperOut r;
  r.filter = rrc_fir(varShapping.rolloffFactor, varShapping.pulseDelay, varShapping.oversamplingFactor);
  const int32_t B = MatchedFilterIn.numel();
  const int32_t N = r.filter.numel();
  int32_t P;
  {
    HFW_CALL("conv");
    P = convLength(B, N);
  }
  // The taps are used as designed: the pulse is even, so no time reversal.
  r.out = DynArray<cdouble>::columnForOverwrite(P);  // convolveTaps writes every output
  convolveTaps(MatchedFilterIn.data(), B, r.filter.data(), 1, N, r.out.data(), 1, P);
  r.filterDelay = varShapping.pulseDelay;
  return r;
}

}  // namespace hfw
