#include "shaping/conv.h"

#include <algorithm>
#include <cstring>

#include "runtime/checks.h"
#include "runtime/run_error.h"

#pragma GCC diagnostic ignored "-Wpsabi"

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

int32_t convLength(int32_t M, int32_t N) {
  const int64_t P = (M == 0 || N == 0) ? int64_t{M} + N : int64_t{M} + N - 1;
  if (P != 1 && M <= N) raiseCatalogueError("Coder:toolbox:conv_dynamicVectorOrientation");
  return sizeMul(P, 1, HFW_SITE("conv"));
}

namespace {

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));
using v8d = double __attribute__((vector_size(64)));

// Outputs whose sums run over fewer than T terms (the two ends), and outputs
// past the end (no term), one at a time. x, out: interleaved re/im doubles.
void edgeOutputs(const double* x, int64_t F, const double* g, int64_t gStride, int64_t T, double* out,
                 int64_t outStride, int64_t mBegin, int64_t mEnd) {
  for (int64_t m = mBegin; m < mEnd; ++m) {
    const int64_t lo = std::max<int64_t>(0, m - T + 1);
    const int64_t hi = std::min<int64_t>(F - 1, m);
    double re = 0.0;
    double im = 0.0;
    for (int64_t i = lo; i <= hi; ++i) {
      const double tap = g[(m - i) * gStride];
      re += x[2 * i] * tap;
      im += x[2 * i + 1] * tap;
    }
    double* o = out + 2 * m * outStride;
    o[0] = re;
    o[1] = im;
  }
}

}  // namespace
}  // namespace hfw

// The baseline kernel, then (x86-64 with GCC) one per wider instruction set,
// chosen once at run time from the CPU.
#define HFW_ISA base
#define HFW_VEC v2d
#define HFW_ACC 8
#include "shaping/conv_kernel.inc"
#undef HFW_ISA
#undef HFW_VEC
#undef HFW_ACC

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HFW_CONV_WIDE 1
#pragma GCC push_options
#pragma GCC target("avx2")
#define HFW_ISA avx2
#define HFW_VEC v4d
#define HFW_ACC 8
#include "shaping/conv_kernel.inc"
#undef HFW_ISA
#undef HFW_VEC
#undef HFW_ACC
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
#define HFW_ISA avx512
#define HFW_VEC v8d
#define HFW_ACC 8
#include "shaping/conv_kernel.inc"
#undef HFW_ISA
#undef HFW_VEC
#undef HFW_ACC
#pragma GCC pop_options
#endif

namespace hfw {

namespace {

ConvolveFn pickConvolve() {
  // The widest first.
  return convolveKernels().front().fn;
}

}  // namespace

std::vector<ConvolveKernel> convolveKernels() {
  std::vector<ConvolveKernel> k;
#if HFW_CONV_WIDE
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) k.push_back({"avx512", &conv_isa::avx512::convolve});
  if (__builtin_cpu_supports("avx2")) k.push_back({"avx2", &conv_isa::avx2::convolve});
#endif
  k.push_back({"base", &conv_isa::base::convolve});
  return k;
}

void convolveTaps(const cdouble* x, int64_t F, const double* g, int64_t gStride, int64_t T, cdouble* out,
                  int64_t outStride, int64_t count) {
  static const ConvolveFn fn = pickConvolve();
  fn(x, F, g, gStride, T, out, outStride, count);
}

}  // namespace hfw
