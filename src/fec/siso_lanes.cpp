#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fec/siso.h"

namespace hfw::fec {

namespace {

using VF = float __attribute__((vector_size(LaneSiso::kLanes * sizeof(float))));
// Metrics of 16 bits: twice the lanes per register.
using VS = int16_t __attribute__((vector_size(LaneSiso::kShortLanes * sizeof(int16_t))));
using VSF = float __attribute__((vector_size(LaneSiso::kShortLanes * sizeof(float))));

template <class V> struct Lanes;
template <> struct Lanes<VF> {
  static constexpr int n = LaneSiso::kLanes;
  static constexpr float never = -1e30f;
  using Ratios = VF;
};
template <> struct Lanes<VS> {
  static constexpr int n = LaneSiso::kShortLanes;
  static constexpr int16_t never = -30000;
  using Ratios = VSF;
};

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define HFW_LANES_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HFW_LANES_CLONES
#endif
#define HFW_INLINE inline __attribute__((always_inline))

template <class V>
HFW_INLINE V vmax(V a, V b) { return a < b ? b : a; }  // as std::max, lane by lane

template <class V>
struct Plan {
  int h;          // butterflies: S/2
  int wrap;
  int32_t n, T;   // block steps, steps per lane
  const std::vector<int32_t>* byClass;
  // Branch values per lane step t in [-wrap, T + wrap): gA = c0/2 + c1/2 and
  // gB = c0/2 - c1/2 (the four classes take gA, -gB, gB, -gA exactly).
  const V* gA;
  const V* gB;
  V* a;       // forward metrics, S vectors
  V* b;       // backward metrics, S vectors
  V* next;    // S vectors
  V* alpha;   // window of forward metrics, S vectors per step
  int window;
  float unit;  // 16-bit metrics: the ratio of one step of the metrics
};

// The branch value of class c at one step: c = 0 (+gA), 1 (-gB), 2 (+gB), 3 (-gA).
template <class V>
HFW_INLINE V classValue(int c, V gA, V gB) {
  switch (c) {
    case 0: return gA;
    case 1: return -gB;
    case 2: return gB;
    default: return -gA;
  }
}

// Metrics are brought back relative to state 0 every kNormalise steps: in
// between they grow by at most the largest branch value per step, which
// costs no precision that matters at float's 24 bits.
constexpr int kNormalise = 8;

template <class V>
HFW_INLINE void normalise(V* m, int S) {
  const V ref = m[0];
  for (int s = 0; s < S; ++s) m[s] -= ref;
}

// Metrics after a step from those before it (a).
template <class V>
HFW_INLINE void forwardStep(const Plan<V>& p, V gA, V gB, const V* a, V* next) {
  const int h = p.h;
  for (int c = 0; c < 4; ++c) {
    const V G = classValue(c, gA, gB);
    const V nG = -G;
    for (int32_t j : p.byClass[c]) {
      next[2 * j] = vmax(a[j] + G, a[j + h] + nG);
      next[2 * j + 1] = vmax(a[j] + nG, a[j + h] + G);
    }
  }
}

// Metrics before a step from those after it (b).
template <class V>
HFW_INLINE void backwardStep(const Plan<V>& p, V gA, V gB, const V* b, V* prev) {
  const int h = p.h;
  for (int c = 0; c < 4; ++c) {
    const V G = classValue(c, gA, gB);
    const V nG = -G;
    for (int32_t j : p.byClass[c]) {
      const V even = b[2 * j], odd = b[2 * j + 1];
      prev[j] = vmax(even + G, odd + nG);
      prev[j + h] = vmax(even + nG, odd + G);
    }
  }
}

// A posteriori ratios of a step's two outputs from the metrics before (a) and
// after (b) it: per class, the best path through a content with the class's
// output pair (same) and with its complement (flip); and, from the same
// loads, the metrics before the step (prev) as backwardStep makes them.
template <class V>
HFW_INLINE void outputAndBackwardStep(const Plan<V>& p, V gA, V gB, const V* a, const V* b, V& z0, V& o0, V& z1,
                                      V& o1, V* prev) {
  const int h = p.h;
  const auto kNever = Lanes<V>::never;
  o0 = V{} + kNever;
  z0 = o0;
  o1 = o0;
  z1 = o0;
  for (int c = 0; c < 4; ++c) {
    const V G = classValue(c, gA, gB);
    const V nG = -G;
    V same = V{} + kNever, flip = same;
    for (int32_t j : p.byClass[c]) {
      // The branch and the metric after it, summed once for both uses.
      const V eG = b[2 * j] + G, enG = b[2 * j] + nG, oG = b[2 * j + 1] + G, onG = b[2 * j + 1] + nG;
      const V lo = a[j], hi = a[j + h];
      same = vmax(same, vmax(lo + eG, hi + oG));
      flip = vmax(flip, vmax(lo + onG, hi + enG));
      prev[j] = vmax(eG, onG);
      prev[j + h] = vmax(enG, oG);
    }
    if (c & 1) {
      o0 = vmax(o0, same);
      z0 = vmax(z0, flip);
    } else {
      o0 = vmax(o0, flip);
      z0 = vmax(z0, same);
    }
    if (c & 2) {
      o1 = vmax(o1, same);
      z1 = vmax(z1, flip);
    } else {
      o1 = vmax(o1, flip);
      z1 = vmax(z1, same);
    }
  }
}

// The ratios of one step in every lane: z - o, times unit (16-bit metrics
// are computed in float, where the difference cannot overflow).
HFW_INLINE void ratios(VF z0, VF o0, VF z1, VF o1, float, VF& r0, VF& r1) {
  r0 = z0 - o0;
  r1 = z1 - o1;
}
HFW_INLINE void ratios(VS z0, VS o0, VS z1, VS o1, float unit, VSF& r0, VSF& r1) {
  r0 = (__builtin_convertvector(z0, VSF) - __builtin_convertvector(o0, VSF)) * unit;
  r1 = (__builtin_convertvector(z1, VSF) - __builtin_convertvector(o1, VSF)) * unit;
}

template <class V>
HFW_INLINE void runBody(const Plan<V>& p, float* app) {
  constexpr int kVecFloats = Lanes<V>::n;
  using VR = typename Lanes<V>::Ratios;
  const int S = 2 * p.h;
  const V* gA = p.gA + p.wrap;  // indexed by lane step t >= -wrap
  const V* gB = p.gB + p.wrap;
  V* a = p.a;
  V* next = p.next;
  for (int s = 0; s < S; ++s) a[s] = V{};
  for (int32_t t = -p.wrap; t < 0; ++t) {
    forwardStep(p, gA[t], gB[t], a, next);
    std::swap(a, next);
    if (t % kNormalise == 0) normalise(a, S);
  }
  for (int32_t w0 = 0; w0 < p.T; w0 += p.window) {
    const int32_t w1 = std::min<int32_t>(w0 + p.window, p.T);
    // The window's forward metrics go straight into their slots; the last
    // step's result into `a`, where the next window starts.
    V* alpha = p.alpha;
    for (int s = 0; s < S; ++s) alpha[s] = a[s];
    for (int32_t t = w0; t < w1; ++t) {
      V* src = alpha + static_cast<std::ptrdiff_t>(t - w0) * S;
      V* dst = t + 1 < w1 ? src + S : a;
      forwardStep(p, gA[t], gB[t], src, dst);
      if (t % kNormalise == 0) normalise(dst, S);
    }
    V* b = p.b;
    V* prev = next;
    for (int s = 0; s < S; ++s) b[s] = V{};
    for (int32_t t = w1 + p.wrap - 1; t >= w1; --t) {
      backwardStep(p, gA[t], gB[t], b, prev);
      std::swap(b, prev);
      if (t % kNormalise == 0) normalise(b, S);
    }
    for (int32_t t = w1 - 1; t >= w0; --t) {
      V z0, o0, z1, o1;
      outputAndBackwardStep(p, gA[t], gB[t], p.alpha + static_cast<std::ptrdiff_t>(t - w0) * S, b, z0, o0, z1, o1,
                            prev);
      VR r0, r1;
      ratios(z0, o0, z1, o1, p.unit, r0, r1);
      for (int l = 0; l < kVecFloats; ++l) {
        const int64_t g = static_cast<int64_t>(l) * p.T + t;  // the lane's segment starts at l T
        if (g < p.n) {
          app[2 * g] = r0[l];
          app[2 * g + 1] = r1[l];
        }
      }
      std::swap(b, prev);
      if (t % kNormalise == 0) normalise(b, S);
    }
    // The forward metrics live on in `a`; `next` is free again (b and prev
    // took it and p.b in turns).
    next = (a == p.a) ? p.next : p.a;
  }
}

HFW_LANES_CLONES void runFloat(const Plan<VF>& p, float* app) { runBody(p, app); }
HFW_LANES_CLONES void runShort(const Plan<VS>& p, float* app) { runBody(p, app); }

// Lays out the work storage and the branch values of a block for lanes of V
// (value(c) turns a branch value into V's element type), then runs.
template <class V, class Value>
void layOutAndRun(int S, int wrap, int window, const std::vector<int32_t>* byClass, const float* in, int32_t n,
                  float unit, std::vector<float>& work, const Value& value, float* app) {
  constexpr int lanes = Lanes<V>::n;
  const int32_t T = (n + lanes - 1) / lanes;
  const int32_t W = std::min<int32_t>(window, T);
  const std::size_t steps = static_cast<std::size_t>(T) + 2 * static_cast<std::size_t>(wrap);
  const std::size_t vectors = 2 * steps + 3 * static_cast<std::size_t>(S) + static_cast<std::size_t>(W) * S;
  // Storage for vectors, aligned to a vector.
  constexpr std::size_t perVector = sizeof(V) / sizeof(float);
  work.resize(vectors * perVector + perVector);
  auto* base = reinterpret_cast<V*>((reinterpret_cast<std::uintptr_t>(work.data()) + sizeof(V) - 1) /
                                    sizeof(V) * sizeof(V));
  V* gA = base;
  V* gB = gA + steps;
  // Lane l's step t reads the block's step (l T + t) mod n: each lane's
  // position advances by one and wraps at n.
  int32_t u[lanes];
  for (int l = 0; l < lanes; ++l) {
    const int64_t t0 = static_cast<int64_t>(l) * T - wrap;
    u[l] = static_cast<int32_t>(((t0 % n) + n) % n);
  }
  for (std::size_t i = 0; i < steps; ++i) {
    for (int l = 0; l < lanes; ++l) {
      const float c0 = in[2 * u[l]], c1 = in[2 * u[l] + 1];
      gA[i][l] = value(0.5f * c0 + 0.5f * c1);
      gB[i][l] = value(0.5f * c0 + -0.5f * c1);
      if (++u[l] == n) u[l] = 0;
    }
  }
  Plan<V> p{};
  p.h = S / 2;
  p.wrap = wrap;
  p.n = n;
  p.T = T;
  p.byClass = byClass;
  p.gA = gA;
  p.gB = gB;
  p.a = gB + steps;
  p.b = p.a + S;
  p.next = p.b + S;
  p.alpha = p.next + S;
  p.window = W;
  p.unit = unit;
  if constexpr (lanes == LaneSiso::kShortLanes) runShort(p, app);
  else runFloat(p, app);
}

}  // namespace

bool LaneSiso::suits(int K, uint32_t g0, uint32_t g1) {
  const uint32_t ends = 1u | (1u << (K - 1));
  return (g0 & ends) == ends && (g1 & ends) == ends;
}

// Windows of 512 steps (the forward metrics of one: 1 MiB for K = 7, 4 MiB
// for K = 9) with recursions started 16 (K - 1) steps away: on noisy punctured
// blocks (rate 3/4 at Ec/N0 1.5 dB) the a posteriori ratios then take the
// signs of the one-chain decoder everywhere, where windows of 128 steps
// started 12 (K - 1) away missed in stretches of a few hundred values. Longer
// windows cost as much (the time is in the additions, not the memory).
LaneSiso::LaneSiso(int K, uint32_t g0, uint32_t g1)
    : K_(K), S_(1 << (K - 1)), wrap_(16 * (K - 1)), window_(512) {
  const int h = S_ / 2;
  for (int j = 0; j < h; ++j) {
    const uint32_t r = static_cast<uint32_t>(2 * j);
    const int o0 = std::popcount(r & g0) & 1;
    const int o1 = std::popcount(r & g1) & 1;
    byClass_[o0 | (o1 << 1)].push_back(j);
  }
}

void LaneSiso::decode(const float* in, int32_t n, float* app) {
  layOutAndRun<VF>(S_, wrap_, window_, byClass_, in, n, 1.0f, work_, [](float g) { return g; }, app);
}

// Branch values of at most kShortBranch: metrics stay relative to state 0
// within (K - 1) 2 kShortBranch after a normalisation and grow by at most
// kNormalise kShortBranch until the next, so a step's sums in the output
// stage (forward, branch, backward) stay within 16 bits for K up to 9.
void LaneSiso::decodeShort(const float* in, int32_t n, float* app) {
  // The inputs' scale: branch values at kShortClip times the root mean
  // square of the inputs that carry anything (erasures, 0, do not count) and
  // beyond are held at kShortBranch.
  double sum2 = 0;
  int64_t carried = 0;
  for (int64_t q = 0; q < 2 * static_cast<int64_t>(n); ++q) {
    sum2 += static_cast<double>(in[q]) * in[q];
    carried += in[q] != 0;
  }
  const double rms = std::sqrt(sum2 / static_cast<double>(std::max<int64_t>(carried, 1)));
  if (!(rms > 0) || !std::isfinite(rms)) {
    std::fill(app, app + 2 * static_cast<int64_t>(n), 0.0f);
    return;
  }
  const float scale = static_cast<float>(kShortBranch / (kShortClip * rms));
  // Held within +-kShortBranch, then rounded to the nearest (ties to even):
  // adding and taking away 1.5 x 2^23 leaves the nearest whole number for
  // values this small.
  auto value = [scale](float g) {
    const float v = std::clamp(g * scale, -static_cast<float>(kShortBranch), static_cast<float>(kShortBranch));
    constexpr float big = 12582912.0f;
    const float r = (v + big) - big;
    return static_cast<int16_t>(r);
  };
  layOutAndRun<VS>(S_, wrap_, window_, byClass_, in, n, 1.0f / scale, work_, value, app);
}

}  // namespace hfw::fec
