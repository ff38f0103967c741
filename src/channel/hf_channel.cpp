/*
 * Simulates a multipath channel: the input is multiplied by one gain sequence per path, each
 * product is delayed and summed, and the sum is shifted in frequency and given noise. The argument
 * checks and the path table come first, because the table's longest delay fixes the output length
 * that every later array uses. Random draws follow a fixed order, fading paths in table order and
 * then noise, so adding or reordering a draw changes the result for a given seed. The steps share
 * one record, whose taps, faded signal and noise are filled in turn and then summed.
 */
#include "channel/hf_channel.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "channel/awgn.h"
#include "channel/frac_delay.h"
#include "channel/gaussian_fading.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/run_error.h"
#include "runtime/stage_clock.h"

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

namespace {

constexpr const char* kBadProfile = "hfw:hfchannel:unknownProfile";
constexpr const char* kBadValue = "hfw:hfchannel:badValue";
constexpr double kMinSpread = 1e-6;  // Hz: below it the low-rate filter would grow without bound
// Kept as a double so that products such as delay * fs are compared with it before they are
// converted to an integer.
constexpr double kMaxInt32 = 2147483647.0;

// Seventeen significant digits identify a double exactly, so a rejected value is shown as it was
// received: 0.1 prints as 0.10000000000000001.
std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Callers depend on this not returning: pathTable uses the profile pointer straight after its null
// test, and the checks have no else branch.
[[noreturn]] void bad(const char* argument, const char* field, const std::string& expected,
                      const std::string& given, const char* id = kBadValue) {
  raiseCheckError(id, std::string("hfwHFChannel: argument '") + argument + "', field '" + field + "': expected " +
                          expected + "; got " + given + ".");
}

std::string profileList() {
  std::string s;
  for (const HFProfile& p : hfProfiles()) {
    s.append("'").append(p.name).append("', ");
    if (p.alias != nullptr) s.append("'").append(p.alias).append("', ");
  }
  return s.append("or 'custom'");
}

// The P-by-4 table of the paths to simulate, checked.
DynArray<double> pathTable(const VarHF& v, double fs) {
  // With a named profile varHF.paths is not read at all; only 'custom' takes its rows from there.
  if (v.profile != "custom") {
    const HFProfile* p = findHFProfile(v.profile);
    if (p == nullptr) bad("varHF", "profile", "one of " + profileList(), std::string("'").append(v.profile).append("'"), kBadProfile);
    auto t = DynArray<double>::matrix(p->numPaths, 4);
    for (int i = 0; i < p->numPaths; ++i) {
      t(i, 0) = p->paths[i].delay;
      t(i, 1) = p->paths[i].powerdB;
      t(i, 2) = p->paths[i].spread;
      t(i, 3) = p->paths[i].shift;
      // A named profile fits any reasonable rate; a very low one cannot
      // carry its fading, a very high one its delay.
      if (t(i, 2) > fs / 8)
        bad("varHF", "symbolRate",
            "a sample rate L*symbolRate of at least 8 times the Doppler spread of profile '" + v.profile + "' (" +
                num(8 * t(i, 2)) + " samples/s)",
            num(fs) + " samples/s");
      if (t(i, 0) * fs > kMaxInt32)
        bad("varHF", "symbolRate", "a sample rate at which the delays of profile '" + v.profile +
                                       "' are at most 2^31 - 1 samples", num(fs) + " samples/s");
    }
    return t;
  }
  const DynArray<double>& t = v.paths;
  const int32_t P = t.rows();
  if (t.cols() != 4 || P < 1 || P > kMaxHFPaths)
    bad("varHF", "paths",
        "a P-by-4 real matrix, one row per path (delay s, power dB, two-sigma spread Hz, shift Hz), 1 <= P <= " +
            std::to_string(kMaxHFPaths),
        "a " + std::to_string(t.rows()) + "x" + std::to_string(t.cols()) + " matrix");
  for (int32_t i = 0; i < P; ++i) {
    const std::string row = "row " + std::to_string(i + 1);
    // This has to precede the range tests: comparisons with NaN are false, so a NaN delay or shift
    // would pass them.
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(t(i, c))) bad("varHF", "paths", "finite values", num(t(i, c)) + " in " + row);
    const double delay = t(i, 0), spread = t(i, 2), shift = t(i, 3);
    if (delay < 0) bad("varHF", "paths", "a delay (column 1) >= 0", num(delay) + " in " + row);
    if (delay * fs > kMaxInt32)
      bad("varHF", "paths", "a delay (column 1) of at most 2^31 - 1 samples", num(delay) + " s in " + row);
    // Zero is exempt because a fixed path never reaches planGaussianFading, which divides by the
    // spread. Negative spreads fail the lower bound.
    if (spread != 0 && !(spread >= kMinSpread && spread <= fs / 8))
      bad("varHF", "paths",
          "a Doppler spread (column 3) of 0 (a fixed path) or from 1e-6 Hz to an eighth of the sample rate (" +
              num(fs / 8) + " Hz)",
          num(spread) + " in " + row);
    if (std::fabs(shift) > fs / 2)
      bad("varHF", "paths", "a Doppler shift (column 4) within half the sample rate (" + num(fs / 2) + " Hz)",
          num(shift) + " in " + row);
  }
  return t;
}

}  // namespace

HFChannelOut hfwHFChannel(const DynArray<cdouble>& x, const VarHF& varHF, const VarShapping& varShapping,
                          Host& host) {
  HFW_CALL("hfwHFChannel");
  stageclock::Scope clock("channel: HF profile");
  // ---- checks, before anything is drawn ----
  const double L = varShapping.oversamplingFactor;
  // The conditions are written as what must hold and then negated, so NaN, which fails every
  // comparison, is rejected as well.
  if (!(std::isfinite(L) && L >= 1 && std::floor(L) == L))
    bad("varShapping", "oversamplingFactor", "a whole number >= 1", num(L));
  const double Rs = varHF.symbolRate;
  if (!(std::isfinite(Rs) && Rs > 0 && Rs <= 1e9))
    bad("varHF", "symbolRate", "a positive number of symbols per second, at most 1e9", num(Rs));
  const double fs = L * Rs;
  if (!(fs <= 1e10)) bad("varHF", "symbolRate", "a sample rate L*symbolRate of at most 1e10", num(fs));
  if (std::isnan(varHF.EsNodB) || varHF.EsNodB == -INFINITY)
    bad("varHF", "EsNodB", "a number or Inf (no noise)", num(varHF.EsNodB));
  // Beyond half the sample rate an offset would alias onto another one.
  if (!(std::fabs(varHF.frequencyOffset) <= fs / 2))
    bad("varHF", "frequencyOffset", "a frequency in Hz within half the sample rate (" + num(fs / 2) + " Hz)",
        num(varHF.frequencyOffset));
  if (!(varHF.seed >= 0 && varHF.seed <= 4294967295.0 && std::floor(varHF.seed) == varHF.seed))
    bad("varHF", "seed", "a whole number from 0 to 4294967295", num(varHF.seed));
  HFChannelOut r;
  r.paths = pathTable(varHF, fs);
  const int32_t P = r.paths.rows();
  const int32_t n = x.numel();

  // A fixed array is enough: pathTable limits custom tables to kMaxHFPaths rows, and named
  // profiles hold at most two.
  SampleDelay delays[kMaxHFPaths];
  int64_t Dmax = 0;
  for (int32_t p = 0; p < P; ++p) {
    delays[p] = splitDelay(r.paths(p, 0) * fs);
    // A fractional delay needs one more output sample. At fs = 9600 a delay of 0.0005 s is 4.8
    // samples: whole 4, fraction 0.8, span 5. Interpolation tails beyond the longest span are cut
    // off by addDelayed.
    const int64_t span = delays[p].whole + (delays[p].fraction > 0 ? 1 : 0);
    if (span > Dmax) Dmax = span;
  }
  // Added as doubles and checked before the cast, so total is known to fit in int32_t.
  if (static_cast<double>(n) + static_cast<double>(Dmax) > kMaxInt32)
    raiseSizeOverflow("hfwHFChannel: the output of " + std::to_string(n) + " + " + std::to_string(Dmax) + " samples");
  const int32_t total = static_cast<int32_t>(n + Dmax);

  // From here on every way out of the call, failures included, puts the
  // caller's generator settings back.
  RngGuard guard(host, varHF.seed);

  // ---- gain of every path at the time of each input sample ----
  r.taps = DynArray<cdouble>::matrix(n, P);
  for (int32_t p = 0; p < P; ++p) {
    // Each path owns one contiguous column of n gains. The offset is computed in 64 bits because p
    // * n can exceed int32_t.
    cdouble* z = r.taps.data() + static_cast<int64_t>(p) * n;
    const double power = std::pow(10.0, r.paths(p, 1) / 10.0);
    const double spread = r.paths(p, 2), shift = r.paths(p, 3);
    // A fixed path has a constant gain and draws nothing; -3.0103 dB gives power 0.5 and amplitude
    // 0.7071.
    if (spread == 0.0) {
      const double a = std::sqrt(power);
      for (int32_t k = 0; k < n; ++k) z[k] = cdouble(a, 0.0);
    } else if (n > 0) {
      const GaussianFadingPlan plan = planGaussianFading(spread, fs);
      // The count is small next to n because the noise is made at the low rate. For spread 1 Hz,
      // fs = 9600 and n = 9600, R is 300, which gives 33 low-rate samples, 89 taps and W = 33 + 89
      // - 1 = 121.
      const int64_t W = whiteDrawCount(plan, n);
      if (W > kMaxInt32) raiseCheckError(check_id::kSizeOverflow, "hfwHFChannel: too many fading draws.");
      const DynArray<double> white = host.randn(static_cast<double>(W), 2.0);
      // The next call reads W real parts and then W imaginary parts from this array, so a host
      // returning another size must be caught here.
      checkSizeEq(white.numel(), 2 * W, HFW_SITE("randn"));
      gaussianFadingGains(plan, white.data(), white.data() + W, power, n, z);
    }
    // The path's own shift becomes part of the returned taps, for fixed paths too; the common
    // frequency offset does not.
    rotate(z, n, shift, fs);
  }

  // ---- multipath: each path's x * z, delayed ----
  r.faded = DynArray<cdouble>::column(total);
  {
    // One buffer serves all paths: each pass overwrites only the n middle samples, so the zeros
    // that addDelayed reads on both sides stay intact.
    auto padded = DynArray<cdouble>::column(static_cast<int32_t>(n + 2 * kDelayPad));
    cdouble* u = padded.data() + kDelayPad;
    const double* xv = reinterpret_cast<const double*>(x.data());
    for (int32_t p = 0; p < P; ++p) {
      const double* zv = reinterpret_cast<const double*>(r.taps.data() + static_cast<int64_t>(p) * n);
      double* uv = reinterpret_cast<double*>(u);
      for (int32_t k = 0; k < n; ++k) {
        const double xr = xv[2 * k], xi = xv[2 * k + 1], zr = zv[2 * k], zi = zv[2 * k + 1];
        uv[2 * k] = xr * zr - xi * zi;
        uv[2 * k + 1] = xr * zi + xi * zr;
      }
      // Accumulates into faded, which therefore has to start at zero.
      addDelayed(u, n, delays[p], r.faded.data(), total);
    }
  }
  // Applied once to the sum, with phase counted from output sample 0, so delayed paths share the
  // same offset phase.
  rotate(r.faded.data(), total, varHF.frequencyOffset, fs);

  // ---- noise ----
  if (varHF.EsNodB == INFINITY)
    r.noise = DynArray<cdouble>::column(total);
  else
    r.noise = whiteNoise(total, varHF.EsNodB, host);
  guard.restore();

  r.out = DynArray<cdouble>::column(total);
  {
    const double* y = reinterpret_cast<const double*>(r.faded.data());
    const double* w = reinterpret_cast<const double*>(r.noise.data());
    double* o = reinterpret_cast<double*>(r.out.data());
    // The real and imaginary parts are summed as 2 * total doubles, a count that can pass int32_t,
    // hence the 64-bit index.
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(total); ++i) o[i] = y[i] + w[i];
  }
  return r;
}

}  // namespace hfw
