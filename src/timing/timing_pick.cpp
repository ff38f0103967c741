/*
 * Picks one sample per symbol period out of an oversampled signal. timingSymbolCount() sets how
 * many, and hfwTimingPick() turns that count into a run of one-based positions from the frame
 * start. The count depends on the signal's length and not on the start, so a late start can run
 * past the end.
 */
#include "timing/timing_pick.h"

#include <cmath>
#include <limits>
#include <string>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"

namespace hfw {

int64_t timingSymbolCount(int64_t n, double pulseDelay, double oversamplingFactor) {
  const double L = oversamplingFactor;
  const double h = (pulseDelay * 2.0) * L;  // transient of both filters, in samples
  const double first = h + 1.0;
  const double last = static_cast<double>(n) - h;
  if (L == 0.0 || (L > 0.0 && last < first) || (L < 0.0 && last > first)) return 0;
  const int64_t a = checkIndex(first, n, HFW_SITE("dados_sincro_in"));
  checkInteger(L, HFW_SITE("oversamplingFactor"));
  const int64_t b = checkIndex(last, n, HFW_SITE("dados_sincro_in"));
  // With n = 100, pulseDelay 3 and L = 4, h is 24 and the range runs from 25 to 76: 51 / 4 gives
  // 12, plus 1 makes 13.
  return (b - a) / static_cast<int64_t>(L) + 1;
}

TimingPickOut hfwTimingPick(const DynArray<cdouble>& SyncSymbolIn, double FrameStartSample,
                            const VarShapping& varShapping) {
  HFW_CALL("hfwTimingPick");
  const int64_t n = SyncSymbolIn.numel();
  const double L = varShapping.oversamplingFactor;
  const double s = FrameStartSample;

  const double K = static_cast<double>(timingSymbolCount(n, varShapping.pulseDelay, L));

  DynArray<double> pos;
  {
    HFW_CALL("colon");
    pos = colonDouble(s, L, (K * L + s) - L);
  }
  const int64_t count = pos.numel();
  // Reading the last position is what fails when no symbol is left.
  const double lastPos = pos[checkIndex(count, count, HFW_SITE("dados_sincro_pos")) - 1];

  // Positions past the end read zeros: the signal is extended (conceptually;
  // only its length matters) to the last position.
  int64_t extent = n;
  // Without this the index check below would refuse positions past n. With 13 symbols, L = 4 and a
  // start of 60 the last position is 108, so for n = 100 positions 104 and 108 read zeros.
  if (lastPos > static_cast<double>(n)) {
    const double grown = std::ceil(lastPos);
    if (grown > static_cast<double>(std::numeric_limits<int32_t>::max()))
      raiseSizeOverflow(HFW_SITE("dados_sincro_in"), std::to_string(grown) + " elements");
    extent = static_cast<int64_t>(grown);
  }

  TimingPickOut result;
  result.out = DynArray<cdouble>::columnForOverwrite(static_cast<int32_t>(count));
  const cdouble* in = SyncSymbolIn.data();
  cdouble* out = result.out.data();
  for (int64_t j = 0; j < count; ++j) {
    const int64_t p = checkIndex(pos[j], extent, HFW_SITE("dados_sincro_in"));
    out[j] = p <= n ? in[p - 1] : cdouble(0.0, 0.0);
  }
  return result;
}

}  // namespace hfw
