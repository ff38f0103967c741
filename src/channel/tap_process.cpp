#include "channel/tap_process.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(HFW_HAVE_SLEEF) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HFW_SLEEF_X86 1
#include <immintrin.h>
#include <sleef.h>
extern "C" {
// sleef.h declares its 256- and 512-bit functions only to translation units
// built for those instruction sets. This one is built for the baseline and
// calls them only from functions compiled for them, after a CPU check.
struct HfwSleefPairD4 {
  __m256d x, y;
};
struct HfwSleefPairD8 {
  __m512d x, y;
};
HfwSleefPairD4 Sleef_sincosd4_u10avx2(__m256d);
HfwSleefPairD8 Sleef_sincosd8_u10avx512f(__m512d);
}
#endif

// Sums are evaluated exactly as written: no fused multiply-add contraction.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace hfw {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int64_t kTapAnchor = 512;  // samples between phases computed afresh; a multiple of every engine's lanes
constexpr double kAmp = 0.22360679774997896;  // sqrt(1/20), applied to both parts

using v1d = double __attribute__((vector_size(8)));
using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));
using v8d = double __attribute__((vector_size(64)));

}  // namespace

// The C library's cosine and sine, one sample at a time: the reference.
namespace tap_isa::libm {
using V = v1d;
static inline void sinCosLanes(V x, V& s, V& c) {
  s[0] = std::sin(x[0]);
  c[0] = std::cos(x[0]);
}
}  // namespace tap_isa::libm

}  // namespace hfw

#define HFW_ISA libm
#include "channel/tap_kernel.inc"
#undef HFW_ISA

#if HFW_SLEEF_X86
namespace hfw::tap_isa::sse2 {
using V = v2d;
static inline void sinCosLanes(V x, V& s, V& c) {
  const Sleef___m128d_2 r = Sleef_sincosd2_u10(reinterpret_cast<__m128d&>(x));
  s = reinterpret_cast<const V&>(r.x);
  c = reinterpret_cast<const V&>(r.y);
}
}  // namespace hfw::tap_isa::sse2
#define HFW_ISA sse2
#include "channel/tap_kernel.inc"
#undef HFW_ISA

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace hfw::tap_isa::avx2 {
using V = v4d;
static inline void sinCosLanes(V x, V& s, V& c) {
  const HfwSleefPairD4 r = Sleef_sincosd4_u10avx2(reinterpret_cast<__m256d&>(x));
  s = reinterpret_cast<const V&>(r.x);
  c = reinterpret_cast<const V&>(r.y);
}
}  // namespace hfw::tap_isa::avx2
#define HFW_ISA avx2
#include "channel/tap_kernel.inc"
#undef HFW_ISA
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace hfw::tap_isa::avx512 {
using V = v8d;
static inline void sinCosLanes(V x, V& s, V& c) {
  const HfwSleefPairD8 r = Sleef_sincosd8_u10avx512f(reinterpret_cast<__m512d&>(x));
  s = reinterpret_cast<const V&>(r.x);
  c = reinterpret_cast<const V&>(r.y);
}
}  // namespace hfw::tap_isa::avx512
#define HFW_ISA avx512
#include "channel/tap_kernel.inc"
#undef HFW_ISA
#pragma GCC pop_options
#endif

namespace hfw {

namespace {

TapEngine pickEngine() { return tapEngines().front(); }

const TapEngine& engine() {
  static const TapEngine e = pickEngine();
  return e;
}

}  // namespace

std::vector<TapEngine> tapEngines() {
  std::vector<TapEngine> e;
#if HFW_SLEEF_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) e.push_back({"sleef-avx512", &tap_isa::avx512::taps, &tap_isa::avx512::batch, &tap_isa::avx512::tapsFrom,
                 &tap_isa::avx512::tapsAt});
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    e.push_back({"sleef-avx2", &tap_isa::avx2::taps, &tap_isa::avx2::batch, &tap_isa::avx2::tapsFrom,
                 &tap_isa::avx2::tapsAt});
  e.push_back({"sleef-sse2", &tap_isa::sse2::taps, &tap_isa::sse2::batch, &tap_isa::sse2::tapsFrom,
                 &tap_isa::sse2::tapsAt});
#endif
  e.push_back({"libm", &tap_isa::libm::taps, &tap_isa::libm::batch, &tap_isa::libm::tapsFrom,
                 &tap_isa::libm::tapsAt});
  return e;
}

namespace {
std::atomic<int> g_tapThreads{1};
// Below this many samples per thread a thread costs more than it saves.
constexpr int64_t kSamplesPerThread = 32768;
}  // namespace

void setTapThreads(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  g_tapThreads.store(threads < 1 ? 1 : threads);
}

int tapThreads() { return g_tapThreads.load(); }

void tapProcesses(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t n, cdouble* z1,
                  cdouble* z2) {
  const TapEngine& e = engine();
  int64_t parts = std::min<int64_t>(tapThreads(), n / kSamplesPerThread);
  if (parts <= 1) {
    e.taps(path1, path2, Ts, n, z1, z2);
    return;
  }
  // Samples are computed from anchors at fixed sample indices, so any split
  // gives the same bits; pieces start on an anchor (no work is repeated).
  const int64_t piece = ((n + parts - 1) / parts + kTapAnchor - 1) / kTapAnchor * kTapAnchor;
  std::vector<std::thread> pool;
  try {
    for (int64_t p = 1; p < parts && p * piece < n; ++p) {
      const int64_t first = p * piece;
      const int64_t last = std::min(n, first + piece);
      pool.emplace_back([&e, &path1, &path2, Ts, first, last, z1, z2] { e.from(path1, path2, Ts, first, last, z1, z2); });
    }
  } catch (...) {
    // No thread to be had: the calling thread does the rest.
    for (auto& t : pool) t.join();
    const int64_t done = static_cast<int64_t>(pool.size() + 1) * piece;
    e.from(path1, path2, Ts, 0, std::min(n, piece), z1, z2);
    if (done < n) e.from(path1, path2, Ts, done, n, z1, z2);
    return;
  }
  e.from(path1, path2, Ts, 0, std::min(n, piece), z1, z2);
  for (auto& t : pool) t.join();
}

void tapProcessesRange(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t first,
                       int64_t last, cdouble* z1, cdouble* z2) {
  if (last > first) engine().at(path1, path2, Ts, first, last, z1, z2);
}

const char* sinCosEngine() { return engine().name; }

void tapProcessesFormula(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t n, cdouble* z1,
                         cdouble* z2) {
  const PathSinusoids* path[2] = {&path1, &path2};
  cdouble* z[2] = {z1, z2};
  for (int p = 0; p < 2; ++p)
    for (int64_t k = 0; k < n; ++k) {
      const double twoPiT = (Ts * static_cast<double>(k)) * kTwoPi;
      double re = 0.0, im = 0.0;
      for (int m = 0; m < kSinusoids; ++m) {
        const double phi = path[p]->freq[m] * twoPiT;
        const double er = std::cos(phi) * kAmp, ei = std::sin(phi) * kAmp;
        re = re + (er * path[p]->gainRe[m] - ei * path[p]->gainIm[m]);
        im = im + (er * path[p]->gainIm[m] + ei * path[p]->gainRe[m]);
      }
      z[p][k] = cdouble(re, im);
    }
}

}  // namespace hfw
