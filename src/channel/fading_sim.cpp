#include "channel/fading_sim.h"

#include <cmath>
#include <string>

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
  r.raios = DynArray<cdouble>::matrixForOverwrite(n, 2);
  cdouble* z1 = r.raios.data();
  cdouble* z2 = r.raios.data() + n;
  {
    stageclock::Scope clock("channel: tap processes");
    tapProcesses(path1, path2, Ts, n, z1, z2);
  }
  stageclock::Scope paths("channel: paths and noise");

  // y(k) = x(k) z1(k) + x(k-D) z2(k-D). Each output starts from 0 and takes
  // its terms in the order of a pass over the input that adds the undelayed
  // path at k and the delayed one at k + D: for D >= 1 the delayed term of an
  // output comes first.
  const int32_t total = columnSize(static_cast<double>(n) + D, "WattersonOutAwgnIn");
  if (D < 0.0 && n > 0) {
    checkIndex(int64_t{1}, total, HFW_SITE("WattersonOutAwgnIn"));
    checkIndex(static_cast<int64_t>(1.0 + D), total, HFW_SITE("WattersonOutAwgnIn"));
  }
  const int64_t Di = static_cast<int64_t>(D);
  r.WattersonOutAwgnIn = DynArray<cdouble>::columnForOverwrite(total);
  {
    const double* x = reinterpret_cast<const double*>(WattersonIn.data());
    const double* a = reinterpret_cast<const double*>(z1);
    const double* b = reinterpret_cast<const double*>(z2);
    double* y = reinterpret_cast<double*>(r.WattersonOutAwgnIn.data());
    for (int64_t k = 0; k < total; ++k) {
      const bool direct = k < n;
      const int64_t j = k - Di;  // input of the delayed path
      const bool delayed = j >= 0 && j < n;
      double re = 0.0;
      double im = 0.0;
      if (Di == 0) {
        re += x[2 * k] * a[2 * k] - x[2 * k + 1] * a[2 * k + 1];
        im += x[2 * k] * a[2 * k + 1] + x[2 * k + 1] * a[2 * k];
        re += x[2 * k] * b[2 * k] - x[2 * k + 1] * b[2 * k + 1];
        im += x[2 * k] * b[2 * k + 1] + x[2 * k + 1] * b[2 * k];
      } else {
        if (delayed) {
          re += x[2 * j] * b[2 * j] - x[2 * j + 1] * b[2 * j + 1];
          im += x[2 * j] * b[2 * j + 1] + x[2 * j + 1] * b[2 * j];
        }
        if (direct) {
          re += x[2 * k] * a[2 * k] - x[2 * k + 1] * a[2 * k + 1];
          im += x[2 * k] * a[2 * k + 1] + x[2 * k + 1] * a[2 * k];
        }
      }
      y[2 * k] = re;
      y[2 * k + 1] = im;
    }
  }

  // ---- noise ----
  const double P = std::pow(10.0, varWatterson.EsNodB / 10.0);
  const double sigma = std::sqrt((1.0 / P) / 2.0);
  const DynArray<double> A = host.randn(static_cast<double>(total), 1.0);
  const DynArray<double> B = host.randn(static_cast<double>(total), 1.0);
  checkSizeEq(A.numel(), B.numel(), HFW_SITE("noise"));
  guard.restore();

  // The noise and the noisy signal in one pass.
  checkSizeEq(r.WattersonOutAwgnIn.numel(), A.numel(), HFW_SITE("AwgnOut"));
  r.noise = DynArray<cdouble>::columnForOverwrite(A.numel());
  r.AwgnOut = DynArray<cdouble>::columnForOverwrite(total);
  {
    const double* y = reinterpret_cast<const double*>(r.WattersonOutAwgnIn.data());
    double* w = reinterpret_cast<double*>(r.noise.data());
    double* o = reinterpret_cast<double*>(r.AwgnOut.data());
    for (int32_t k = 0; k < A.numel(); ++k) {
      w[2 * k] = (A[k] + B[k] * 0.0) * sigma;
      w[2 * k + 1] = B[k] * sigma;
      o[2 * k] = y[2 * k] + w[2 * k];
      o[2 * k + 1] = y[2 * k + 1] + w[2 * k + 1];
    }
  }
  return r;
}

}  // namespace hfw
