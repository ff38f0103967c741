#include "shaping/pulse_shaper.h"

#include <cmath>
#include <string>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "shaping/conv.h"
#include "shaping/rrc_fir.h"
#include "runtime/stage_clock.h"

namespace hfw {

namespace {

// Number of positions of the colon sequence 1 : L : M (M whole, L a double).
int64_t strideCount(double L, double M) {
  HFW_CALL("colon");
  if (L == 0.0 || (L > 0.0 && M < 1.0) || (L < 0.0 && M > 1.0)) return 0;
  checkInteger(L, HFW_SITE("oversamplingFactor"));
  // Both operands are whole and |M - 1| < 2^31, so the truncated double
  // quotient equals the integer division.
  return static_cast<int64_t>(std::trunc((M - 1.0) / L)) + 1;
}

bool allFinite(const DynArray<double>& h) {
  for (double v : h)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

PulseShaperOut hfwPulseShaper(const DynArray<cdouble>& ShappingIn, const VarShapping& varShapping) {
  HFW_CALL("hfwPulseShaper");
  stageclock::Scope clock("transmit filter");
  PulseShaperOut r;
  r.filter = rrc_fir(varShapping.rolloffFactor, varShapping.pulseDelay, varShapping.oversamplingFactor);
  const double L = varShapping.oversamplingFactor;
  const int32_t F = ShappingIn.numel();
  const int32_t N = r.filter.numel();

  // dados_txfilt: F*L samples, symbol i at sample (i-1)*L + 1.
  const double stuffed = static_cast<double>(F) * L;
  checkNonNegative(stuffed, HFW_SITE("dados_txfilt"));
  checkInteger(stuffed, HFW_SITE("dados_txfilt"));
  const int32_t M = checkSizeFits(stuffed, HFW_SITE("dados_txfilt"));
  const int64_t positions = strideCount(L, stuffed);
  checkSubAssign(positions, 1, F, 1, HFW_SITE("dados_txfilt"));

  int32_t P;
  {
    HFW_CALL("conv");
    P = convLength(M, N);
  }
  if (M == 0 || N == 0 || P == 0) {
    r.out = DynArray<cdouble>::column(P);  // P zeros
    return r;
  }

  if (allFinite(r.filter)) {
    // Every output is written below (the phases cover every residue mod L).
    r.out = DynArray<cdouble>::columnForOverwrite(P);
    // Polyphase form: output q + L*m (zero-based, 0 <= q < L) meets the
    // symbols through taps q, q + L, q + 2L, ... only. Every product skipped is
    // a stuffed zero times a finite tap, a signed zero; a sum started from +0
    // never holds -0, and adding a zero to anything else leaves it unchanged,
    // so the outputs are bit for bit those of the full product loop.
    const int64_t Li = static_cast<int64_t>(L);
    for (int64_t phase = 0; phase < Li && phase < P; ++phase) {
      const int64_t taps = phase < N ? (N - 1 - phase) / Li + 1 : 0;
      const int64_t outputs = (P - 1 - phase) / Li + 1;
      convolveTaps(ShappingIn.data(), F, r.filter.data() + phase, Li, taps, r.out.data() + phase, Li, outputs);
    }
  } else {
    // A tap that is NaN or infinite turns 0 * tap into NaN: form every product.
    r.out = DynArray<cdouble>::columnForOverwrite(P);
    DynArray<cdouble> dados_txfilt = DynArray<cdouble>::column(M);
    const int64_t Li = static_cast<int64_t>(L);
    for (int32_t i = 0; i < F; ++i) dados_txfilt[i * Li] = ShappingIn[i];
    convolveTaps(dados_txfilt.data(), M, r.filter.data(), 1, N, r.out.data(), 1, P);
  }
  return r;
}

}  // namespace hfw
