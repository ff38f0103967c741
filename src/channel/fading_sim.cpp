#include "channel/fading_sim.h"

#include <cmath>
#include <string>
#include <vector>

#include "channel/noise_pass.h"
#include "channel/tap_process.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"
#include "runtime/stage_clock.h"

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

namespace {

constexpr double kSymbolRate = 2400.0;
// sqrt(10^(-3/10) / 2): each path carries half the power, -3 dB.
constexpr double kPathGain = 0.5005932648504533;


DynArray<double> drawRow(Host& host) {
  DynArray<double> r = host.randn(1.0, 20.0);
  checkSizeEq(r.numel(), kSinusoids, HFW_SITE("randn"));
  return r;
}

// R1, R2, R3 of one path: amplitudes c*(R1 + i R2), frequencies (f_D/2)*R3.
PathSinusoids drawPath(Host& host, double doppler) {
  const DynArray<double> R1 = drawRow(host);
  const DynArray<double> R2 = drawRow(host);
  const DynArray<double> R3 = drawRow(host);
  PathSinusoids p;
  for (int m = 0; m < kSinusoids; ++m) {
    p.gainRe[m] = (R1[m] + R2[m] * 0.0) * kPathGain;
    p.gainIm[m] = R2[m] * kPathGain;
    p.freq[m] = (doppler / 2.0) * R3[m];
  }
  return p;
}

// Size of a column allocated from a double count.
int32_t columnSize(double n, const char* variable) {
  checkNonNegative(n, CheckSite{variable, __func__, __LINE__});
  return checkSizeFits(n, CheckSite{variable, __func__, __LINE__});
}

}  // namespace

std::span<const WattersonCondition> wattersonConditions() {
  static constexpr WattersonCondition kConditions[] = {
      {"bom", "watterson-good", 0.0005, 0.1},
      {"moderado", "watterson-moderate", 0.001, 0.5},
      {"ruim", "watterson-poor", 0.002, 1.0},
      {"muito_ruim", "watterson-very-poor", 0.005, 5.0},
  };
  return kConditions;
}

const WattersonCondition* findWattersonCondition(std::string_view model) {
  for (const WattersonCondition& c : wattersonConditions())
    if (model == c.model) return &c;
  return nullptr;
}

FadingSimOut hfwFadingSim(const DynArray<cdouble>& WattersonIn, const VarWatterson& varWatterson,
                          const VarShapping& varShapping, Host& host) {
  return fadingSim(WattersonIn, varWatterson, varShapping, host, FadingParts{});
}

FadingSimOut fadingSim(const DynArray<cdouble>& WattersonIn, const VarWatterson& varWatterson,
                       const VarShapping& varShapping, Host& host, const FadingParts& parts) {
  HFW_CALL("hfwFadingSim");
  const WattersonCondition* cond = findWattersonCondition(varWatterson.model);
  if (cond == nullptr) raiseProgramError("ERRO! Tipo de canal Watterson invalido.");
  const double tau = cond->delay;
  const double fD = cond->doppler;

  // From here on every way out of the call, failures included, puts the
  // caller's generator settings back.
  RngGuard guard(host, varWatterson.seed);

  const double L = varShapping.oversamplingFactor;
  const double v = (tau * kSymbolRate) * L;
  if (!(v - std::floor(v) == 0.0))
    raiseProgramError("ERRO! Superamostragem incompativel com o atraso entre raios Watterson desejado.");

  // ---- fading ----
  const double fs = L * kSymbolRate;
  const double Ts = 1.0 / fs;
  const double D = roundHalfAway(tau / Ts);
  const int32_t n = WattersonIn.numel();

  const PathSinusoids path1 = drawPath(host, fD);
  const PathSinusoids path2 = drawPath(host, fD);

  FadingSimOut r;
  r.RER = tau;
  r.ED = fD;

  const int32_t total = columnSize(static_cast<double>(n) + D, "WattersonOutAwgnIn");
  if (D < 0.0 && n > 0) {
    checkIndex(int64_t{1}, total, HFW_SITE("WattersonOutAwgnIn"));
    checkIndex(static_cast<int64_t>(1.0 + D), total, HFW_SITE("WattersonOutAwgnIn"));
  }
  const int64_t Di = static_cast<int64_t>(D);

  // The tap processes whole (kept, or a delay the blocks below do not
  // handle), or block by block as the paths need them.
  const bool whole = parts.taps || Di < 0;
  if (whole) {
    r.raios = DynArray<cdouble>::matrixForOverwrite(n, 2);
    stageclock::Scope clock("channel: tap processes");
    tapProcesses(path1, path2, Ts, n, r.raios.data(), r.raios.data() + n);
  }
  const bool timing = stageclock::enabled();
  const double t0 = timing ? stageclock::threadSeconds() : 0.0;
  double tapSeconds = 0;

  // Block by block: z1 for samples k0 .. k1-1, z2 for k0 - H .. k1-1 (the
  // last H samples of the block before, which the delayed path reads).
  const int64_t H = whole ? 0 : Di;
  std::vector<cdouble> tap1, tap2, faded;
  if (!whole) {
    tap1.resize(static_cast<std::size_t>(kNoiseBlock));
    tap2.resize(static_cast<std::size_t>(H + kNoiseBlock));
  }
  faded.resize(static_cast<std::size_t>(std::min(total, kNoiseBlock)));

  // y(k) = x(k) z1(k) + x(k-D) z2(k-D). Each output starts from 0 and takes
  // its terms in the order of a pass over the input that adds the undelayed
  // path at k and the delayed one at k + D: for D >= 1 the delayed term of an
  // output comes first.
  auto fadedBlock = [&](int32_t k0, int32_t k1) -> const double* {
    const double* a;  // z1 of sample k at a[2 (k - aFrom)]
    const double* b;  // z2 of sample j at b[2 (j - bFrom)]
    int64_t aFrom = 0, bFrom = 0;
    if (whole) {
      a = reinterpret_cast<const double*>(r.raios.data());
      b = reinterpret_cast<const double*>(r.raios.data() + n);
    } else {
      const double ts = timing ? stageclock::threadSeconds() : 0.0;
      if (k0 > 0 && H > 0)
        std::copy(tap2.end() - H, tap2.end(), tap2.begin());
      const int64_t last = std::min<int64_t>(k1, n);
      tapProcessesRange(path1, path2, Ts, k0, last, tap1.data(), tap2.data() + H);
      if (timing) tapSeconds += stageclock::threadSeconds() - ts;
      a = reinterpret_cast<const double*>(tap1.data());
      b = reinterpret_cast<const double*>(tap2.data());
      aFrom = k0;
      bFrom = k0 - H;
    }
    const double* x = reinterpret_cast<const double*>(WattersonIn.data());
    double* y = reinterpret_cast<double*>(faded.data());
    for (int64_t k = k0; k < k1; ++k) {
      const bool direct = k < n;
      const int64_t j = k - Di;  // input of the delayed path
      const bool delayed = j >= 0 && j < n;
      const int64_t ka = 2 * (k - aFrom), kb = 2 * (k - bFrom), jb = 2 * (j - bFrom);
      double re = 0.0;
      double im = 0.0;
      if (Di == 0) {
        re += x[2 * k] * a[ka] - x[2 * k + 1] * a[ka + 1];
        im += x[2 * k] * a[ka + 1] + x[2 * k + 1] * a[ka];
        re += x[2 * k] * b[kb] - x[2 * k + 1] * b[kb + 1];
        im += x[2 * k] * b[kb + 1] + x[2 * k + 1] * b[kb];
      } else {
        if (delayed) {
          re += x[2 * j] * b[jb] - x[2 * j + 1] * b[jb + 1];
          im += x[2 * j] * b[jb + 1] + x[2 * j + 1] * b[jb];
        }
        if (direct) {
          re += x[2 * k] * a[ka] - x[2 * k + 1] * a[ka + 1];
          im += x[2 * k] * a[ka + 1] + x[2 * k + 1] * a[ka];
        }
      }
      y[2 * (k - k0)] = re;
      y[2 * (k - k0) + 1] = im;
    }
    return y;
  };

  // ---- noise ----
  const double P = std::pow(10.0, varWatterson.EsNodB / 10.0);
  const double sigma = std::sqrt((1.0 / P) / 2.0);
  r.AwgnOut = DynArray<cdouble>::columnForOverwrite(total);
  NoiseTargets t;
  t.out = reinterpret_cast<double*>(r.AwgnOut.data());
  if (parts.faded) {
    r.WattersonOutAwgnIn = DynArray<cdouble>::columnForOverwrite(total);
    t.faded = reinterpret_cast<double*>(r.WattersonOutAwgnIn.data());
  }
  if (parts.noise) {
    r.noise = DynArray<cdouble>::columnForOverwrite(total);
    t.noise = reinterpret_cast<double*>(r.noise.data());
  }
  t.energy = parts.noiseEnergy;
  addNoiseByBlocks(total, sigma, true, host, t, fadedBlock);
  guard.restore();
  if (timing) {
    stageclock::add("channel: tap processes", tapSeconds);
    stageclock::add("channel: paths and noise", stageclock::threadSeconds() - t0 - tapSeconds);
  }
  return r;
}

}  // namespace hfw
