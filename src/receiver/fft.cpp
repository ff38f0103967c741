#include "receiver/fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/run_error.h"

namespace hfw::receiver {

namespace {

std::mutex& fftwMutex() {
  static std::mutex m;
  return m;
}

// The plans of the sizes met so far, destroyed when the program ends.
struct PlanCache {
  std::vector<std::unique_ptr<FftPlans>> plans;
  ~PlanCache() {
    std::lock_guard<std::mutex> g(fftwMutex());
    for (auto& e : plans) {
      fftw_destroy_plan(e->fwd);
      fftw_destroy_plan(e->bwd);
    }
  }
};

[[noreturn]] void outOfMemory() {
  raiseCheckError("hfw:runtime:outOfMemory", "hfwEqualize: out of memory for the FFT plans.");
}

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Four doubles, one per lane: four neighbouring sequences at once.
typedef double V4 __attribute__((vector_size(32)));

// Sequences n2 .. n2 + 3 of row x (interleaved complex) as real and imaginary
// lanes; w < 4 fills the lanes past the end with 0.
// Vectors pass by reference and the helpers are always inlined: a vector of
// four doubles passed by value would change the calling convention between
// the clones built with and without AVX.
#define HFW_FFT_INLINE inline __attribute__((always_inline))

HFW_FFT_INLINE void load4(const double* x, int w, V4& re, V4& im) {
  if (w == 4) {
    V4 lo, hi;
    __builtin_memcpy(&lo, x, sizeof lo);
    __builtin_memcpy(&hi, x + 4, sizeof hi);
    re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
    return;
  }
  re = V4{0, 0, 0, 0};
  im = V4{0, 0, 0, 0};
  for (int q = 0; q < w; ++q) {
    re[q] = x[2 * q];
    im[q] = x[2 * q + 1];
  }
}

HFW_FFT_INLINE void store4(double* y, int w, const V4& re, const V4& im) {
  if (w == 4) {
    const V4 lo = __builtin_shufflevector(re, im, 0, 4, 1, 5), hi = __builtin_shufflevector(re, im, 2, 6, 3, 7);
    __builtin_memcpy(y, &lo, sizeof lo);
    __builtin_memcpy(y + 4, &hi, sizeof hi);
    return;
  }
  for (int q = 0; q < w; ++q) {
    y[2 * q] = re[q];
    y[2 * q + 1] = im[q];
  }
}

HFW_FFT_INLINE void load4r(const double* x, int w, V4& v) {
  v = V4{0, 0, 0, 0};
  if (w == 4) __builtin_memcpy(&v, x, sizeof v);
  else
    for (int q = 0; q < w; ++q) v[q] = x[q];
}

// The p-point stage of a split transform: for every sequence n2 < m (the
// values x[m n1 + n2], n1 < p) its p-point transform, each output k1 turned
// by the twiddle exp(-+2 pi i k1 n2 / n), written to y[k1 m + n2]. The odd
// length pairs t with p - t, so the sums run over real cosines and sines:
// A_k = x_0 + sum_t (x_t + x_{p-t}) cos(2 pi t k / p),
// B_k = sum_t (x_t - x_{p-t}) sin(2 pi t k / p), and X_k, X_{p-k} = A_k -+ i B_k.
// Vector lanes take neighbouring sequences; multiplications and additions
// stay separate (no fused forms), so every build gives the same bits.
__attribute__((target_clones("avx2", "default"))) void primeStage(const FftPlans& P, const double* __restrict x,
                                                                 double* __restrict y, bool backward) {
  const int p = P.p, m = P.m, h = (p - 1) / 2;
  const double sgn = backward ? -1.0 : 1.0;  // the sign of i B_k in X_k = A_k - sgn i B_k
  V4 sr[15], si[15], dr[15], di[15];
  for (int c0 = 0; c0 < m; c0 += 4) {
    const int w = std::min(4, m - c0);
    V4 r0, i0;
    load4(x + 2 * static_cast<std::ptrdiff_t>(c0), w, r0, i0);
    V4 ar0 = r0, ai0 = i0;
    for (int t = 1; t <= h; ++t) {
      V4 ra, ia, rb, ib;
      load4(x + 2 * (static_cast<std::ptrdiff_t>(t) * m + c0), w, ra, ia);
      load4(x + 2 * (static_cast<std::ptrdiff_t>(p - t) * m + c0), w, rb, ib);
      sr[t - 1] = ra + rb;
      si[t - 1] = ia + ib;
      dr[t - 1] = ra - rb;
      di[t - 1] = ia - ib;
      ar0 += sr[t - 1];
      ai0 += si[t - 1];
    }
    store4(y + 2 * static_cast<std::ptrdiff_t>(c0), w, ar0, ai0);
    for (int k = 1; k <= h; ++k) {
      V4 ar = r0, ai = i0, br{0, 0, 0, 0}, bi{0, 0, 0, 0};
      const double* ck = &P.cosT[static_cast<std::size_t>(k - 1) * h];
      const double* sk = &P.sinT[static_cast<std::size_t>(k - 1) * h];
      for (int t = 0; t < h; ++t) {
        const double cc = ck[t], ss = sk[t] * sgn;
        ar += sr[t] * cc;
        ai += si[t] * cc;
        br += dr[t] * ss;
        bi += di[t] * ss;
      }
      // X_k = A - i B, X_{p-k} = A + i B (B carries the direction's sign),
      // then the twiddles (conjugated backwards).
      const int ks[2] = {k, p - k};
      for (int e = 0; e < 2; ++e) {
        const int kk = ks[e];
        const V4 zr = e == 0 ? ar + bi : ar - bi, zi = e == 0 ? ai - br : ai + br;
        V4 wr, wi;
        load4r(&P.twRe[static_cast<std::size_t>(kk - 1) * m + c0], w, wr);
        load4r(&P.twIm[static_cast<std::size_t>(kk - 1) * m + c0], w, wi);
        if (backward) wi = -wi;
        const V4 outR = zr * wr - zi * wi, outI = zr * wi + zi * wr;
        store4(y + 2 * (static_cast<std::ptrdiff_t>(kk) * m + c0), w, outR, outI);
      }
    }
  }
}

// The smallest prime from 17 to 31 that divides n, or 1.
int splitPrime(int n) {
  for (int p : {17, 19, 23, 29, 31})
    if (n % p == 0 && n / p >= 2) return p;
  return 1;
}

std::unique_ptr<FftPlans> makePlans(int n) {
  auto P = std::make_unique<FftPlans>();
  P->n = n;
  P->p = splitPrime(n);
  P->m = n / P->p;
  const auto size = static_cast<std::size_t>(n);
  fftw_complex* tmp = fftw_alloc_complex(size);
  fftw_complex* tmp2 = fftw_alloc_complex(size);
  if (tmp == nullptr || tmp2 == nullptr) {
    fftw_free(tmp);
    fftw_free(tmp2);
    outOfMemory();
  }
  if (P->p == 1) {
    P->fwd = fftw_plan_dft_1d(n, tmp, tmp, FFTW_FORWARD, FFTW_ESTIMATE);
    P->bwd = fftw_plan_dft_1d(n, tmp, tmp, FFTW_BACKWARD, FFTW_ESTIMATE);
  } else {
    const int p = P->p, m = P->m, h = (p - 1) / 2;
    fftw_iodim dim{m, 1, p}, many{p, m, 1};
    P->fwd = fftw_plan_guru_dft(1, &dim, 1, &many, tmp2, tmp, FFTW_FORWARD, FFTW_ESTIMATE);
    P->bwd = fftw_plan_guru_dft(1, &dim, 1, &many, tmp2, tmp, FFTW_BACKWARD, FFTW_ESTIMATE);
    P->cosT.resize(static_cast<std::size_t>(h) * h);
    P->sinT.resize(static_cast<std::size_t>(h) * h);
    for (int k = 1; k <= h; ++k)
      for (int t = 1; t <= h; ++t) {
        const double a = kTwoPi * static_cast<double>((t * k) % p) / p;
        P->cosT[static_cast<std::size_t>(k - 1) * h + (t - 1)] = std::cos(a);
        P->sinT[static_cast<std::size_t>(k - 1) * h + (t - 1)] = std::sin(a);
      }
    P->twRe.resize(static_cast<std::size_t>(p - 1) * m);
    P->twIm.resize(static_cast<std::size_t>(p - 1) * m);
    for (int k = 1; k < p; ++k)
      for (int j = 0; j < m; ++j) {
        const double a = kTwoPi * static_cast<double>((static_cast<int64_t>(k) * j) % n) / n;
        P->twRe[static_cast<std::size_t>(k - 1) * m + j] = std::cos(a);
        P->twIm[static_cast<std::size_t>(k - 1) * m + j] = -std::sin(a);
      }
  }
  fftw_free(tmp);
  fftw_free(tmp2);
  if (P->fwd == nullptr || P->bwd == nullptr) outOfMemory();
  return P;
}

}  // namespace

const FftPlans& fftPlansFor(int n) {
  std::mutex& mu = fftwMutex();  // made before the cache, so that it outlives it
  static PlanCache cache;
  std::lock_guard<std::mutex> g(mu);
  for (const auto& e : cache.plans)
    if (e->n == n) return *e;
  // Kept until the program ends: another thread may be running a plan, and a
  // process meets only a few sizes.
  cache.plans.push_back(makePlans(n));
  return *cache.plans.back();
}

Fft::Fft(int n) : n_(n) {
  a_ = fftw_alloc_complex(static_cast<std::size_t>(n));
  b_ = fftw_alloc_complex(static_cast<std::size_t>(n));
  y_ = fftw_alloc_complex(static_cast<std::size_t>(n));
  if (a_ == nullptr || b_ == nullptr || y_ == nullptr) {
    fftw_free(a_);
    fftw_free(b_);
    fftw_free(y_);
    raiseCheckError("hfw:runtime:outOfMemory", "hfwEqualize: out of memory for the FFT buffers.");
  }
  try {
    plans_ = &fftPlansFor(n);
  } catch (...) {
    fftw_free(a_);
    fftw_free(b_);
    fftw_free(y_);
    throw;
  }
}

Fft::~Fft() {
  fftw_free(a_);
  fftw_free(b_);
  fftw_free(y_);
}

void Fft::run(fftw_complex* x, bool backward) {
  const FftPlans& P = *plans_;
  if (P.p == 1) {
    fftw_execute_dft(backward ? P.bwd : P.fwd, x, x);
    return;
  }
  primeStage(P, reinterpret_cast<const double*>(x), reinterpret_cast<double*>(y_), backward);
  fftw_execute_dft(backward ? P.bwd : P.fwd, y_, x);
}

}  // namespace hfw::receiver
