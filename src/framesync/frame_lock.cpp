#include "framesync/frame_lock.h"

#include <cmath>
#include <limits>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/run_error.h"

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
    const double h = std::hypot(t.re[r], t.im[r]);
    nn += h * h;
  }
  t.norm = std::sqrt(nn);
}

// Coefficient of the segment starting at x (stride apart). Every sum runs in
// row order: mean, inner product conj(xc)' * yc as complex multiply-adds, and
// the squared moduli of the centred samples.
inline cdouble coefficient(const cdouble* x, int64_t stride, const Training& t) {
  const double* p = reinterpret_cast<const double*>(x);
  const int64_t s2 = 2 * stride;
  double sr = 0.0, si = 0.0;
  for (int r = 0; r < kN; ++r) {
    sr += p[r * s2];
    si += p[r * s2 + 1];
  }
  const double mr = sr / kN, mi = si / kN;
  double ar = 0.0, ai = 0.0, nn = 0.0;
  for (int r = 0; r < kN; ++r) {
    const double cr = p[r * s2] - mr;
    const double ci = p[r * s2 + 1] - mi;
    // conj(c) * y = (cr*yr - (-ci)*yi) + i(cr*yi + (-ci)*yr)
    ar += cr * t.re[r] + ci * t.im[r];
    ai += cr * t.im[r] - ci * t.re[r];
    const double h = std::hypot(cr, ci);
    nn += h * h;
  }
  const double nx = std::sqrt(nn);
  double cr = (ar / nx) / t.norm;
  double ci = (ai / nx) / t.norm;
  const double m = std::hypot(cr, ci);
  if (m > 1.0) {
    cr /= m;
    ci /= m;
  }
  return cdouble(cr, ci);
}

}  // namespace

void corr(const cdouble* x, int64_t stride, int64_t M, const cdouble* y, cdouble* coef) {
  Training t;
  centreTraining(y, t);
  for (int64_t e = 0; e < M; ++e) coef[e] = coefficient(x + e, stride, t);
}

int64_t corrPeak(const cdouble* x, int64_t stride, int64_t M, const cdouble* y) {
  Training t;
  centreTraining(y, t);
  int64_t best = -1;
  double peak = 0.0;
  for (int64_t e = 0; e < M; ++e) {
    const cdouble c = coefficient(x + e, stride, t);
    const double m = std::hypot(c.real(), c.imag());
    if (std::isnan(m)) continue;
    if (best < 0 || m > peak) {
      best = e;
      peak = m;
    }
  }
  return best;
}

DynArray<double> hfwFrameLock(const DynArray<cdouble>& SincroFrameIn, const Milstd& milstd,
                              const VarShapping& varShapping) {
  HFW_CALL("hfwFrameLock");
  const double L = varShapping.oversamplingFactor;
  const int64_t n = SincroFrameIn.numel();

  // Candidate offsets: one per sample of the first 512 symbol periods.
  const double Md = L * kN;
  checkNonNegative(Md, HFW_SITE("aux_correlacao"));
  checkInteger(Md, HFW_SITE("aux_correlacao"));
  if (std::isinf(Md))  // no whole number either
    raiseCheckError(check_id::kInteger, "Value Inf of 'aux_correlacao' must be a whole number " +
                                            describeSite(HFW_SITE("aux_correlacao")) + ".");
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
