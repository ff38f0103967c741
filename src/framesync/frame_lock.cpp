#include "framesync/frame_lock.h"

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/fast_hypot.h"
#include "runtime/run_error.h"
#include "runtime/stage_clock.h"

namespace hfw {

namespace {

constexpr int kN = kTrainingLength;

// The training column centred on its mean, and its norm; the same for every
// candidate, so computed once.
struct Training {
  double re[kN];
  double im[kN];
  double norm;
};

void centreTraining(const cdouble* y, Training& t) {
  double sr = 0.0, si = 0.0;
  for (int r = 0; r < kN; ++r) {
    sr += y[r].real();
    si += y[r].imag();
  }
  const double mr = sr / kN, mi = si / kN;
  double nn = 0.0;
  for (int r = 0; r < kN; ++r) {
    t.re[r] = y[r].real() - mr;
    t.im[r] = y[r].imag() - mi;
    const double h = fastHypot(t.re[r], t.im[r]);
    nn += h * h;
  }
  t.norm = std::sqrt(nn);
}

// Where the coefficients go: every one into `coef`, or only the running peak.
struct Sink {
  cdouble* coef = nullptr;
  int64_t best = -1;
  double peak = 0.0;

  void take(int64_t e, double re, double im) {
    double m = fastHypot(re, im);
    if (m > 1.0) {  // rounding pushed it beyond 1: keep the phase
      re /= m;
      im /= m;
      m = fastHypot(re, im);
    }
    if (coef != nullptr) coef[e] = cdouble(re, im);
    if (!std::isnan(m) && (best < 0 || m > peak)) {
      best = e;
      peak = m;
    }
  }
};

// Coefficient of the segment x[0], x[L], ..., x[511 L] (real and imaginary
// parts held apart). Every sum runs in row order: the mean, the inner product
// conj(xc)' * yc as complex multiply-adds, and the squared moduli.
inline void coefficient(const double* xr, const double* xi, int64_t L, const Training& t, double& re, double& im) {
  double sr = 0.0, si = 0.0;
  for (int r = 0; r < kN; ++r) {
    sr += xr[r * L];
    si += xi[r * L];
  }
  const double mr = sr / kN, mi = si / kN;
  double ar = 0.0, ai = 0.0, nn = 0.0;
  for (int r = 0; r < kN; ++r) {
    const double cr = xr[r * L] - mr;
    const double ci = xi[r * L] - mi;
    // conj(c) * y = (cr*yr - (-ci)*yi) + i(cr*yi + (-ci)*yr)
    ar += cr * t.re[r] + ci * t.im[r];
    ai += cr * t.im[r] - ci * t.re[r];
    const double h = fastHypot(cr, ci);
    nn += h * h;
  }
  const double nx = std::sqrt(nn);
  re = (ar / nx) / t.norm;
  im = (ai / nx) / t.norm;
}

// The vector helpers are always inlined, so no vector ever crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

using v4d = double __attribute__((vector_size(32)));
using v4l = int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline v4d load4(const double* p) {
  v4d v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The square root of four lanes as two two-lane instructions (present on
// every x86-64).
struct SqrtPairs {
  using v2d = double __attribute__((vector_size(16)));
  [[gnu::always_inline]] static v4d apply(v4d s) {
    const v2d lo = __builtin_ia32_sqrtpd(v2d{s[0], s[1]});
    const v2d hi = __builtin_ia32_sqrtpd(v2d{s[2], s[3]});
    return v4d{lo[0], lo[1], hi[0], hi[1]};
  }
};

// Candidates e0 .. e1-1 (zero-based). Four neighbouring offsets read four
// neighbouring samples of every row, so they run side by side, one per lane;
// each lane keeps its own sums in row order, exactly as one offset alone.
template <class Sqrt>
[[gnu::always_inline]] inline void scan(const double* xr, const double* xi, int64_t L, int64_t e0, int64_t e1,
                                        const Training& t, Sink& sink) {
  int64_t e = e0;
  for (; e + 4 <= e1; e += 4) {
    const double* pr = xr + e;
    const double* pi = xi + e;
    v4d sr = {0, 0, 0, 0}, si = {0, 0, 0, 0};
    for (int r = 0; r < kN; ++r) {
      sr += load4(pr + r * L);
      si += load4(pi + r * L);
    }
    const v4d mr = sr / kN, mi = si / kN;
    v4d ar = {0, 0, 0, 0}, ai = {0, 0, 0, 0}, nn = {0, 0, 0, 0};
    for (int r = 0; r < kN; ++r) {
      const v4d cr = load4(pr + r * L) - mr;
      const v4d ci = load4(pi + r * L) - mi;
      const double yr = t.re[r], yi = t.im[r];
      ar += cr * yr + ci * yi;
      ai += cr * yi - ci * yr;
      const v4d h = fastHypotLanes<v4d, v4l, 4, Sqrt>(cr, ci);
      nn += h * h;
    }
    const v4d nx = Sqrt::apply(nn);
    const v4d cr = (ar / nx) / t.norm, ci = (ai / nx) / t.norm;
    for (int l = 0; l < 4; ++l) sink.take(e + l, cr[l], ci[l]);
  }
  for (; e < e1; ++e) {
    double re, im;
    coefficient(xr + e, xi + e, L, t, re, im);
    sink.take(e, re, im);
  }
}

__attribute__((target("avx2"))) void scanAvx2(const double* xr, const double* xi, int64_t L, int64_t M,
                                              const Training& t, Sink& sink) {
  scan<SqrtPairs>(xr, xi, L, 0, M, t, sink);
}

void scanBaseline(const double* xr, const double* xi, int64_t L, int64_t M, const Training& t, Sink& sink) {
  scan<SqrtPairs>(xr, xi, L, 0, M, t, sink);
}

void correlate(const cdouble* x, int64_t stride, int64_t M, const cdouble* y, Sink& sink) {
  if (M <= 0) return;
  Training t;
  centreTraining(y, t);
  // The samples the segments reach, real and imaginary parts apart.
  const int64_t span = (kN - 1) * stride + M;
  std::vector<double> xr(static_cast<std::size_t>(span)), xi(static_cast<std::size_t>(span));
  for (int64_t i = 0; i < span; ++i) {
    xr[i] = x[i].real();
    xi[i] = x[i].imag();
  }
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    scanAvx2(xr.data(), xi.data(), stride, M, t, sink);
  else
    scanBaseline(xr.data(), xi.data(), stride, M, t, sink);
}

}  // namespace

void corr(const cdouble* x, int64_t stride, int64_t M, const cdouble* y, cdouble* coef) {
  Sink sink;
  sink.coef = coef;
  correlate(x, stride, M, y, sink);
}

int64_t corrPeak(const cdouble* x, int64_t stride, int64_t M, const cdouble* y) {
  Sink sink;
  correlate(x, stride, M, y, sink);
  return sink.best;
}

DynArray<double> hfwFrameLock(const DynArray<cdouble>& SincroFrameIn, const FramePreamble& milstd,
                              const VarShapping& varShapping) {
  HFW_CALL("hfwFrameLock");
  stageclock::Scope clock("frame search");
  const double L = varShapping.oversamplingFactor;
  const int64_t n = SincroFrameIn.numel();

  // Candidate offsets: one per sample of the first 512 symbol periods.
  const double Md = L * kN;
  checkNonNegative(Md, HFW_SITE("aux_correlacao"));
  checkInteger(Md, HFW_SITE("aux_correlacao"));  // also refuses Inf
  // The candidate matrix is never formed, but its size limit is kept so that
  // the same arguments fail the same way.
  if (Md > static_cast<double>(std::numeric_limits<int32_t>::max())) sizeMul(kN, INT64_MAX / kN, HFW_SITE("aux_correlacao"));
  sizeMul(kN, static_cast<int64_t>(Md), HFW_SITE("aux_correlacao"));
  const int64_t M = static_cast<int64_t>(Md);

  // Segment e (one-based) holds samples (r - 1) * L + e, r = 1..512. A whole
  // L >= 1 with n >= 1023 * L keeps every index in range; anything else is
  // walked in the order the segments are built, so the first bad index is the
  // one reported.
  if (M > 0) {
    const double segLength = std::floor((511.0 * L) / L) + 1.0;
    checkSubAssign(kN, 1, static_cast<int64_t>(segLength), 1, HFW_SITE("aux_correlacao"));
    const bool fits = std::floor(L) == L && L >= 1.0 && static_cast<double>(n) >= 1023.0 * L;
    if (!fits) {
      for (int64_t e = 1; e <= M; ++e)
        for (int r = 1; r <= kN; ++r)
          checkIndex((r - 1) * L + static_cast<double>(e), n, HFW_SITE("dados_sincro_in"));
    }
  }

  // Training sequence: the first 512 preamble symbols.
  checkIndex(static_cast<int64_t>(kN), milstd.preambleFrame.numel(), HFW_SITE("milstd.preambleFrame"));

  if (M == 0) raiseCatalogueError("Coder:toolbox:eml_min_or_max_varDimZero");

  const int64_t best = corrPeak(SincroFrameIn.data(), static_cast<int64_t>(L), M, milstd.preambleFrame.data());
  DynArray<double> start = DynArray<double>::column(best < 0 ? 0 : 1);
  if (best >= 0) start[0] = static_cast<double>(best + 1);
  return start;
}

}  // namespace hfw
