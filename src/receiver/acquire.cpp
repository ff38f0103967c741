#include "receiver/acquire.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "params/tables.h"
#include "receiver/acquire_search.h"
#include "receiver/line_fit.h"
#include "receiver/receiver_errors.h"
#include "runtime/call_site.h"
#include "runtime/stage_clock.h"

namespace hfw {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kWalshLen = 256;
const char* const kFn = "hfwAcquire";
constexpr int kReach = 64;       // symbols either side of the strongest path searched for others
constexpr std::size_t kMaxTaps = 4;  // paths the count, WID and probes are read on
constexpr int kProbes = 3;       // probes after the preamble tried for the confirmation
constexpr int64_t kDataLength = 2176;  // data symbols between probes

struct Setup {
  int64_t L = 1;
  double Rs = 0;
  double searchHz = 0;
  int nFixa = 9;
  int G = 64;  // segment length, symbols
};

Setup checkArguments(const DynArray<cdouble>& rx, const VarShapping& vs, const VarAcquire& va) {
  Setup s;
  s.L = checkWholeCount(kFn, "varShapping", "oversamplingFactor", vs.oversamplingFactor, 1);
  if (!(va.symbolRate > 0 && std::isfinite(va.symbolRate)))
    rxFail(kFn, "varAcquire", "symbolRate", "a positive finite number of symbols per second", numberText(va.symbolRate));
  s.Rs = va.symbolRate;
  const double widest = va.symbolRate / 48;  // segments of 16 symbols, the carrier's turn at most 2 pi / 3 each
  if (!(va.searchHz > 0 && va.searchHz <= widest))
    rxFail(kFn, "varAcquire", "searchHz", "a number above 0 and at most symbolRate/48 = " + numberText(widest),
           numberText(va.searchHz));
  s.searchHz = va.searchHz;
  if (!(va.N_fixa == 9 || va.N_fixa == 1)) rxFail(kFn, "varAcquire", "N_fixa", "9 or 1", numberText(va.N_fixa));
  s.nFixa = static_cast<int>(va.N_fixa);
  // The longest segment over which the largest offset turns the carrier by
  // at most 2 pi / 3.
  s.G = 16;
  for (int g : {64, 32})
    if (va.symbolRate / (3.0 * g) >= va.searchHz) {
      s.G = g;
      break;
    }
  for (int32_t i = 0; i < rx.numel(); ++i)
    if (!std::isfinite(rx[i].real()) || !std::isfinite(rx[i].imag()))
      rxFail(kFn, "rx", nullptr, "finite values", "a non-finite value at element " + std::to_string(i + 1));
  return s;
}

// The symbols of a subsection's Walsh symbols, one after another.
std::vector<cdouble> walshRun(int subsection, const int* dibits, int count) {
  std::vector<cdouble> v(static_cast<std::size_t>(count * kWalshLen));
  for (int i = 0; i < count; ++i) preambleWalshSymbol(subsection, dibits[i], v.data() + i * kWalshLen);
  return v;
}

// Sum over m of x[t + m L] conj(c[m]) e^{-i 2 pi f m / Rs} for m in [m0, m1);
// x is zero outside the signal.
cdouble correlate(const DynArray<cdouble>& x, int64_t t, int64_t L, const cdouble* c, int64_t m0, int64_t m1, double f,
                  double Rs, int64_t chipOrigin) {
  const int64_t n = x.numel();
  double re = 0, im = 0;
  for (int64_t m = m0; m < m1; ++m) {
    const int64_t k = t + m * L;
    if (k < 0 || k >= n) continue;
    const double ph = -kTwoPi * f * static_cast<double>(chipOrigin + m) / Rs;
    const cdouble z = x[static_cast<int32_t>(k)] * std::conj(c[m]) * cdouble(std::cos(ph), std::sin(ph));
    re += z.real();
    im += z.imag();
  }
  return {re, im};
}

// Sum over m of x[t + m L] w[m] for m in [m0, m1); x is zero outside the
// signal.
cdouble weighted(const DynArray<cdouble>& x, int64_t t, int64_t L, const cdouble* w, int64_t m0, int64_t m1) {
  const int64_t n = x.numel();
  cdouble z = 0;
  for (int64_t m = m0; m < m1; ++m) {
    const int64_t k = t + m * L;
    if (k >= 0 && k < n) z += x[static_cast<int32_t>(k)] * w[m];
  }
  return z;
}

// The carrier offset left in the segments of template c (chips [0, len)) at
// offset t after turning them back by f: the slope of their phases, weighted
// by their power, in Hz; and their sum turned back by it (the channel's
// phasor at the template's first symbol).
double phaseSlopeHz(const DynArray<cdouble>& x, int64_t t, int64_t L, const std::vector<cdouble>& c, int G, double f,
                    double Rs) {
  const int64_t J = static_cast<int64_t>(c.size()) / G;
  std::vector<cdouble> s(static_cast<std::size_t>(J));
  cdouble total = 0;
  for (int64_t j = 0; j < J; ++j) {
    s[static_cast<std::size_t>(j)] = correlate(x, t, L, c.data(), j * G, (j + 1) * G, f, Rs, 0);
    total += s[static_cast<std::size_t>(j)];
  }
  // Phases about the common one (small once f is close), power-weighted
  // least squares over the segments' centres.
  receiver::LineFit fit;
  for (int64_t j = 0; j < J; ++j) {
    const cdouble z = s[static_cast<std::size_t>(j)] * std::conj(total);
    fit.add(std::norm(s[static_cast<std::size_t>(j)]), (static_cast<double>(j) + 0.5) * G / Rs,
            std::atan2(z.imag(), z.real()));
  }
  return fit.slope() / kTwoPi;
}

}  // namespace

AcquireOut hfwAcquire(const DynArray<cdouble>& rx, const VarShapping& varShapping, const VarAcquire& varAcquire) {
  HFW_CALL("hfwAcquire");
  stageclock::Scope clock("acquisition");
  const Setup s = checkArguments(rx, varShapping, varAcquire);
  const int64_t L = s.L, n = rx.numel();
  const int G = s.G;
  const int nf = kWalshLen * s.nFixa;
  const int J = nf / G;

  AcquireOut out;
  out.widBits = DynArray<double>::column(10);
  out.probeFit = -1;
  const int* fixedDibits = preambleFixedDibits(s.nFixa);
  const std::vector<cdouble> fixed = walshRun(0, fixedDibits, s.nFixa);
  std::vector<cdouble> pnFixed(kWalshLen);
  {
    const int zero = 0;
    preambleWalshSymbol(0, zero, pnFixed.data());  // dibit 0: the sequence itself
  }

  // ---- coarse search: every sample offset t (zero-based) ------------------------
  // Single precision is enough to find the peak, which is measured again in
  // double.
  const receiver::PreambleCandidate cand =
      receiver::searchFixedSubsection(rx, L, G, pnFixed.data(), fixedDibits, s.nFixa, kAcquireThreshold);
  const int64_t best = cand.best;
  const double bestRho = cand.bestRho, topRho = cand.topRho;
  if (best < 0) {
    out.metric = std::min(topRho, 1.0);
    return out;
  }

  // ---- refinement at the peak, in double ------------------------------------------
  const double Rs = s.Rs;
  // The differential value again, for the coarse offset.
  auto differential = [&](int64_t t) {
    cdouble d = 0, prev = 0;
    for (int j = 0; j < J; ++j) {
      const cdouble z = correlate(rx, t, L, fixed.data(), j * G, (j + 1) * G, 0, Rs, 0);
      if (j > 0) d += z * std::conj(prev);
      prev = z;
    }
    return d;
  };
  const cdouble D = differential(best);
  double f = std::atan2(D.imag(), D.real()) * Rs / (kTwoPi * G);
  f += phaseSlopeHz(rx, best, L, fixed, G, f, Rs);
  f += phaseSlopeHz(rx, best, L, fixed, G, f, Rs);
  out.metric = std::min(bestRho, 1.0);

  // Sampling phase: a parabola through the coherent power at the peak and
  // its neighbours.
  auto power = [&](int64_t t) { return std::norm(correlate(rx, t, L, fixed.data(), 0, nf, f, Rs, 0)); };
  const double a0 = power(best), am = power(best - 1), ap = power(best + 1);
  const double curv = am - 2 * a0 + ap;
  out.phase = curv < 0 ? std::clamp(0.5 * (am - ap) / curv, -0.5, 0.5) : 0.0;
  out.start = static_cast<double>(best + 1);

  // SNR of the strongest path on the fixed subsection.
  {
    const cdouble c = correlate(rx, best, L, fixed.data(), 0, nf, f, Rs, 0);
    const double amp2 = std::norm(c) / (static_cast<double>(nf) * nf);
    double p = 0;
    int64_t m = 0;
    for (int64_t k = 0; k < nf; ++k) {
      const int64_t at = best + k * L;
      if (at >= n) break;
      p += std::norm(rx[static_cast<int32_t>(at)]);
      ++m;
    }
    p /= static_cast<double>(std::max<int64_t>(m, 1));
    out.snrdB = 10 * std::log10(amp2 / std::max(p - amp2, 1e-300));
  }

  // ---- the paths around the peak ------------------------------------------------
  // Symbol-spaced taps within kReach symbols of the strongest path whose
  // energy over the fixed subsection's segments stands out from the median
  // tap's (noise) by 4 times and reaches a tenth of the strongest's; at most
  // kMaxTaps of them, the strongest path always. On a fading channel the
  // count, the WID and the probes are then read on every path at once: a
  // fade of the strongest path alone no longer loses them.
  std::vector<int64_t> paths{0};  // sample offsets from best
  {
    std::vector<cdouble> w(static_cast<std::size_t>(nf));
    for (int m = 0; m < nf; ++m) {
      const double ph = -kTwoPi * f * m / Rs;
      w[static_cast<std::size_t>(m)] = std::conj(fixed[static_cast<std::size_t>(m)]) * cdouble(std::cos(ph), std::sin(ph));
    }
    std::vector<double> energy(2 * kReach + 1, 0.0);
    for (int k = -kReach; k <= kReach; ++k) {
      double e = 0;
      for (int j = 0; j < J; ++j) e += std::norm(weighted(rx, best + k * L, L, w.data(), j * G, (j + 1) * G));
      energy[static_cast<std::size_t>(k + kReach)] = e;
    }
    std::vector<double> sorted = energy;
    std::nth_element(sorted.begin(), sorted.begin() + kReach, sorted.end());
    const double median = sorted[static_cast<std::size_t>(kReach)];
    const double top = *std::max_element(energy.begin(), energy.end());
    std::vector<std::pair<double, int>> strong;
    for (int k = -kReach; k <= kReach; ++k) {
      const double e = energy[static_cast<std::size_t>(k + kReach)];
      if (k != 0 && e >= 4 * median && e >= 0.1 * top) strong.emplace_back(e, k);
    }
    std::sort(strong.begin(), strong.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < strong.size() && paths.size() < kMaxTaps; ++i) paths.push_back(strong[i].second * L);
  }
  const std::size_t nTaps = paths.size();

  // ---- count and WID: coherent decisions on every path, against phases that
  // follow them ----------------------------------------------------------------------
  std::vector<cdouble> walsh[2][4];
  for (int sub = 1; sub <= 2; ++sub)
    for (int d = 0; d < 4; ++d) {
      walsh[sub - 1][d].resize(kWalshLen);
      preambleWalshSymbol(sub, d, walsh[sub - 1][d].data());
    }
  std::vector<cdouble> ref(nTaps), c(nTaps), bestC(nTaps);
  for (std::size_t p = 0; p < nTaps; ++p)
    ref[p] = correlate(rx, best + paths[p], L, fixed.data(), nf - kWalshLen, nf, f, Rs, 0);
  int dibits[9];
  for (int w = 0; w < 9; ++w) {
    const int sub = w < 4 ? 0 : 1;
    const int64_t origin = nf + static_cast<int64_t>(kWalshLen) * w;
    const int64_t t = best + origin * L;
    double bestScore = -std::numeric_limits<double>::infinity();
    int bestD = 0;
    for (int d = 0; d < 4; ++d) {
      double score = 0;
      for (std::size_t p = 0; p < nTaps; ++p) {
        c[p] = correlate(rx, t + paths[p], L, walsh[sub][d].data(), 0, kWalshLen, f, Rs, origin);
        score += (c[p] * std::conj(ref[p])).real();
      }
      if (score > bestScore) {
        bestScore = score;
        bestC = c;
        bestD = d;
      }
    }
    dibits[w] = bestD;
    for (std::size_t p = 0; p < nTaps; ++p) ref[p] = 0.5 * ref[p] + bestC[p];
  }
  int bits[18];
  for (int w = 0; w < 9; ++w) {
    bits[2 * w] = dibits[w] >> 1;
    bits[2 * w + 1] = dibits[w] & 1;
  }
  // Count: (e1 e2 e3 b1 b2 b3 b4 b5).
  {
    const int* c = bits;
    const int e1 = c[4] ^ c[5] ^ c[6], e2 = c[3] ^ c[4] ^ c[5], e3 = c[5] ^ c[6] ^ c[7];
    out.count = 16 * c[3] + 8 * c[4] + 4 * c[5] + 2 * c[6] + c[7];
    out.countParity = (c[0] == e1 && c[1] == e2 && c[2] == e3) ? 1 : 0;
  }
  // WID: waveform (4 bits), i1 i2, k, 0, c1 c2.
  {
    const int* b = bits + 8;
    for (int i = 0; i < 10; ++i) out.widBits[i] = b[i];
    out.waveform = 8 * b[0] + 4 * b[1] + 2 * b[2] + b[3];
    static const char* const kModes[4] = {"ultrashort", "short", "medium", "long"};
    out.modointer = kModes[2 * b[4] + b[5]];
    out.codLength = b[6] ? 9 : 7;
    // The check bits of the family's rule (widBits; for waveform 6 c1 = 1 - i1,
    // c2 = i1 xor i2 xor k).
    const std::array<int, 10> want = widBits(out.waveform, 2 * b[4] + b[5] + 1, b[6] ? 9 : 7);
    out.widParity = (b[7] == 0 && b[8] == want[8] && b[9] == want[9]) ? 1 : 0;
  }

  // The whole superframe as now known refines the offset once more.
  {
    std::vector<cdouble> whole = fixed;
    whole.resize(static_cast<std::size_t>(nf + 9 * kWalshLen));
    for (int w = 0; w < 9; ++w) {
      const std::vector<cdouble>& src = walsh[w < 4 ? 0 : 1][dibits[w]];
      std::copy(src.begin(), src.end(), whole.begin() + nf + w * kWalshLen);
    }
    if (best + static_cast<int64_t>(whole.size() - 1) * L < n) f += phaseSlopeHz(rx, best, L, whole, G, f, Rs);
  }
  out.frequencyOffset = f;

  // ---- the first probes after the preamble ----------------------------------------
  // The share of a probe's power the paths' fit explains, the best of the
  // first kProbes probes that lie inside the signal (a fade over one probe
  // does not lose the lock); -1 when none does.
  {
    const int64_t superLen = nf + 9 * kWalshLen;
    const PreambleParts probes = buildPreamble(1, 0, 9, 7, 1);
    const int64_t np = probes.probeFrame.numel();
    const int64_t period = kDataLength + np;
    const int64_t latest = *std::max_element(paths.begin(), paths.end());
    for (int i = 0; i < kProbes; ++i) {
      const int64_t p0 = (static_cast<int64_t>(out.count) + 1) * superLen + i * period;
      if (best + (p0 + np - 1) * L + latest >= n) break;
      double explained = 0;
      for (int64_t tp : paths)
        explained += std::norm(correlate(rx, best + tp + p0 * L, L, probes.probeFrame.data(), 0, np, f, Rs, p0));
      double e = 0;
      for (int64_t m = 0; m < np; ++m) e += std::norm(rx[static_cast<int32_t>(best + (p0 + m) * L)]);
      out.probeFit = std::max(out.probeFit, e > 0 ? explained / (static_cast<double>(np) * e) : 0.0);
    }
  }
  // A candidate none of whose probes lies inside the signal cannot be
  // confirmed: no lock (on noise alone the check bits alone would let one
  // candidate in 64 through). A candidate whose preamble stands far above
  // noise (metric kStrongMetric or more) and whose count holds is confirmed by
  // its probes or its WID alone: a fade over the WID, or over the probes,
  // does not lose the burst.
  const bool probeOk = out.probeFit >= kProbeFitLevel;
  const bool strong = out.metric >= kStrongMetric;
  const bool wid = out.widParity == 1;
  out.found = out.countParity == 1 && ((wid && probeOk) || (strong && (wid || probeOk))) ? 1 : 0;
  return out;
}

}  // namespace hfw
