#include "fec/siso.h"

#include <algorithm>
#include <bit>

namespace hfw::fec {

namespace {
constexpr float kNever = -1e30f;  // far below any metric difference met in a window

// The hot loops are built for the baseline and for AVX2 and chosen when the
// program starts; both run the same additions and maxima element by element,
// so the results are the same bit for bit.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define HFW_SISO_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HFW_SISO_CLONES
#endif
}  // namespace

// Register contents are taken four at a time: for j < S/2 the contents 2j,
// 2j + 1, 2j + S and 2j + 1 + S (quarters q = 0..3) leave states j, j, j + S/2,
// j + S/2 and reach states 2j, 2j + 1, 2j, 2j + 1. Tables are laid out by
// quarter so that every loop below runs over contiguous arrays.
TailBitingSiso::TailBitingSiso(int K, uint32_t g0, uint32_t g1)
    : K_(K), S_(1 << (K - 1)), wrap_(12 * (K - 1)), window_(2048) {
  const int h = S_ / 2;
  sign0_.resize(4 * h);
  sign1_.resize(4 * h);
  one0_.resize(4 * h);
  zero0_.resize(4 * h);
  one1_.resize(4 * h);
  zero1_.resize(4 * h);
  for (int q = 0; q < 4; ++q)
    for (int j = 0; j < h; ++j) {
      const uint32_t r = static_cast<uint32_t>(2 * j + (q & 1) + (q >> 1) * S_);
      const int o0 = std::popcount(r & g0) & 1;
      const int o1 = std::popcount(r & g1) & 1;
      const int i = q * h + j;
      sign0_[i] = o0 ? -0.5f : 0.5f;
      sign1_[i] = o1 ? -0.5f : 0.5f;
      one0_[i] = o0 ? 0.0f : kNever;
      zero0_[i] = o0 ? kNever : 0.0f;
      one1_[i] = o1 ? 0.0f : kNever;
      zero1_[i] = o1 ? kNever : 0.0f;
    }
  // Generators that tap both the newest and the oldest bit (every code of the
  // waveform) make the four contents of a j share one output pair up to a
  // flip of both bits: 2j and 2j + 1 + S carry (p0, p1), the other two the
  // complement. The branch metric is then G(j) or -G(j), and the loops below
  // run on the S/2 values of j alone.
  const uint32_t ends = 1u | (1u << (K - 1));
  butterfly_ = (g0 & ends) == ends && (g1 & ends) == ends;
  p0_.resize(2 * h);
  p1_.resize(2 * h);
  for (int j = 0; j < h; ++j) {
    p0_[j] = sign0_[j] < 0 ? 0.0f : kNever;  // 0 where output 0 of content 2j is 1
    p0_[h + j] = sign0_[j] < 0 ? kNever : 0.0f;
    p1_[j] = sign1_[j] < 0 ? 0.0f : kNever;
    p1_[h + j] = sign1_[j] < 0 ? kNever : 0.0f;
  }
  gam_.resize(4 * h);
  a_.resize(S_);
  b_.resize(S_);
  tmp_.resize(S_);
  even_.resize(h);
  odd_.resize(h);
}

namespace {

struct Tables {
  int h;
  const float *sign0, *sign1, *one0, *zero0, *one1, *zero1;
};

// Branch metric of every register content: half the sum of the step's
// ratios, each with the sign of the output bit (+ for 0).
HFW_SISO_CLONES void branches(const Tables& t, float c0, float c1, float* __restrict gam) {
  for (int i = 0; i < 4 * t.h; ++i) gam[i] = t.sign0[i] * c0 + t.sign1[i] * c1;
}

// Next metrics from a (states 0..S-1); kept relative to state 0.
HFW_SISO_CLONES void forward(int h, const float* __restrict gam, const float* __restrict a, float* __restrict even,
                             float* __restrict odd, float* __restrict next) {
  const float *g0 = gam, *g1 = gam + h, *g2 = gam + 2 * h, *g3 = gam + 3 * h;
  const float *lo = a, *hi = a + h;
  for (int j = 0; j < h; ++j) {
    even[j] = std::max(lo[j] + g0[j], hi[j] + g2[j]);
    odd[j] = std::max(lo[j] + g1[j], hi[j] + g3[j]);
  }
  const float ref = even[0];
  for (int j = 0; j < h; ++j) {
    next[2 * j] = even[j] - ref;
    next[2 * j + 1] = odd[j] - ref;
  }
}

// Metrics before a step from those after it (b); kept relative to state 0.
HFW_SISO_CLONES void backward(int h, const float* __restrict gam, const float* __restrict b, float* __restrict even,
                              float* __restrict odd, float* __restrict prev) {
  for (int j = 0; j < h; ++j) {
    even[j] = b[2 * j];
    odd[j] = b[2 * j + 1];
  }
  const float *g0 = gam, *g1 = gam + h, *g2 = gam + 2 * h, *g3 = gam + 3 * h;
  for (int j = 0; j < h; ++j) {
    prev[j] = std::max(even[j] + g0[j], odd[j] + g1[j]);
    prev[j + h] = std::max(even[j] + g2[j], odd[j] + g3[j]);
  }
  const float ref = prev[0];
  for (int s = 0; s < 2 * h; ++s) prev[s] -= ref;
}

// A posteriori ratios of the step's two outputs, from the metrics before it
// (a), after it (b) and its branches.
HFW_SISO_CLONES void outputs(const Tables& t, const float* __restrict gam, const float* __restrict a,
                             const float* __restrict b, float* __restrict even, float* __restrict odd,
                             float* __restrict app) {
  const int h = t.h;
  for (int j = 0; j < h; ++j) {
    even[j] = b[2 * j];
    odd[j] = b[2 * j + 1];
  }
  // Maxima kept in kLanes running lanes (a maximum does not depend on the
  // order), so that the loop runs in vector registers.
  constexpr int kLanes = 8;
  const int lanes = h % kLanes == 0 ? kLanes : 1;
  float z0[kLanes], o0[kLanes], z1[kLanes], o1[kLanes];
  for (int l = 0; l < kLanes; ++l) z0[l] = o0[l] = z1[l] = o1[l] = kNever;
  for (int q = 0; q < 4; ++q) {
    const float* prevState = a + (q >> 1) * h;
    const float* nextState = (q & 1) ? odd : even;
    const float* g = gam + q * h;
    const int base = q * h;
    if (lanes == kLanes) {
      for (int j = 0; j < h; j += kLanes)
        for (int l = 0; l < kLanes; ++l) {
          const float m = prevState[j + l] + g[j + l] + nextState[j + l];
          o0[l] = std::max(o0[l], m + t.one0[base + j + l]);
          z0[l] = std::max(z0[l], m + t.zero0[base + j + l]);
          o1[l] = std::max(o1[l], m + t.one1[base + j + l]);
          z1[l] = std::max(z1[l], m + t.zero1[base + j + l]);
        }
    } else {
      for (int j = 0; j < h; ++j) {
        const float m = prevState[j] + g[j] + nextState[j];
        o0[0] = std::max(o0[0], m + t.one0[base + j]);
        z0[0] = std::max(z0[0], m + t.zero0[base + j]);
        o1[0] = std::max(o1[0], m + t.one1[base + j]);
        z1[0] = std::max(z1[0], m + t.zero1[base + j]);
      }
    }
  }
  for (int l = 1; l < kLanes; ++l) {
    o0[0] = std::max(o0[0], o0[l]);
    z0[0] = std::max(z0[0], z0[l]);
    o1[0] = std::max(o1[0], o1[l]);
    z1[0] = std::max(z1[0], z1[l]);
  }
  app[0] = z0[0] - o0[0];
  app[1] = z1[0] - o1[0];
}

// The same three steps when the contents of a j share their output pair up to
// a complement (see the constructor): G holds the branch metric of the
// contents 2j (quarter 0), the other quarters being G, -G, -G exactly. The
// additions run in the order of the general steps above, so the results are
// the same bit for bit.
HFW_SISO_CLONES void branchesHalf(const Tables& t, float c0, float c1, float* __restrict g) {
  for (int j = 0; j < t.h; ++j) g[j] = t.sign0[j] * c0 + t.sign1[j] * c1;
}

HFW_SISO_CLONES void forwardHalf(int h, const float* __restrict g, const float* __restrict a, float* __restrict even,
                                 float* __restrict odd, float* __restrict next) {
  const float *lo = a, *hi = a + h;
  for (int j = 0; j < h; ++j) {
    even[j] = std::max(lo[j] + g[j], hi[j] + -g[j]);
    odd[j] = std::max(lo[j] + -g[j], hi[j] + g[j]);
  }
  const float ref = even[0];
  for (int j = 0; j < h; ++j) {
    next[2 * j] = even[j] - ref;
    next[2 * j + 1] = odd[j] - ref;
  }
}

HFW_SISO_CLONES void backwardHalf(int h, const float* __restrict g, const float* __restrict b, float* __restrict even,
                                  float* __restrict odd, float* __restrict prev) {
  for (int j = 0; j < h; ++j) {
    even[j] = b[2 * j];
    odd[j] = b[2 * j + 1];
  }
  for (int j = 0; j < h; ++j) {
    prev[j] = std::max(even[j] + g[j], odd[j] + -g[j]);
    prev[j + h] = std::max(even[j] + -g[j], odd[j] + g[j]);
  }
  const float ref = prev[0];
  for (int s = 0; s < 2 * h; ++s) prev[s] -= ref;
}

HFW_SISO_CLONES void outputsHalf(int h, const float* __restrict p0, const float* __restrict p1,
                                 const float* __restrict g, const float* __restrict a, const float* __restrict b,
                                 float* __restrict even, float* __restrict odd, float* __restrict app) {
  for (int j = 0; j < h; ++j) {
    even[j] = b[2 * j];
    odd[j] = b[2 * j + 1];
  }
  const float *lo = a, *hi = a + h;
  constexpr int kLanes = 8;
  float z0[kLanes], o0[kLanes], z1[kLanes], o1[kLanes];
  for (int l = 0; l < kLanes; ++l) z0[l] = o0[l] = z1[l] = o1[l] = kNever;
  auto lane = [&](int j, int l) {
    // Contents with the pair (p0, p1), and those with its complement.
    const float same = std::max(lo[j] + g[j] + even[j], hi[j] + g[j] + odd[j]);
    const float flip = std::max(lo[j] + -g[j] + odd[j], hi[j] + -g[j] + even[j]);
    // Masks of 0 and kNever pick one of the two (adding 0 is exact).
    o0[l] = std::max(o0[l], std::max(same + p0[j], flip + p0[h + j]));
    z0[l] = std::max(z0[l], std::max(same + p0[h + j], flip + p0[j]));
    o1[l] = std::max(o1[l], std::max(same + p1[j], flip + p1[h + j]));
    z1[l] = std::max(z1[l], std::max(same + p1[h + j], flip + p1[j]));
  };
  if (h % kLanes == 0) {
    for (int j0 = 0; j0 < h; j0 += kLanes)
      for (int l = 0; l < kLanes; ++l) lane(j0 + l, l);
  } else {
    for (int j = 0; j < h; ++j) lane(j, 0);
  }
  for (int l = 1; l < kLanes; ++l) {
    o0[0] = std::max(o0[0], o0[l]);
    z0[0] = std::max(z0[0], z0[l]);
    o1[0] = std::max(o1[0], o1[l]);
    z1[0] = std::max(z1[0], z1[l]);
  }
  app[0] = z0[0] - o0[0];
  app[1] = z1[0] - o1[0];
}

}  // namespace

void TailBitingSiso::decode(const float* in, int32_t n, float* app) {
  const int S = S_, h = S_ / 2;
  const Tables tb{h, sign0_.data(), sign1_.data(), one0_.data(), zero0_.data(), one1_.data(), zero1_.data()};
  auto circ = [n](int64_t t) { return static_cast<int32_t>(((t % n) + n) % n); };
  float* gam = gam_.data();
  float* even = even_.data();
  float* odd = odd_.data();
  const bool half = butterfly_;
  auto branchStep = [&](int32_t u) {
    if (half) branchesHalf(tb, in[2 * u], in[2 * u + 1], gam);
    else branches(tb, in[2 * u], in[2 * u + 1], gam);
  };
  auto forwardStep = [&](const float* a, float* next) {
    if (half) forwardHalf(h, gam, a, even, odd, next);
    else forward(h, gam, a, even, odd, next);
  };
  auto backwardStep = [&](const float* b, float* prev) {
    if (half) backwardHalf(h, gam, b, even, odd, prev);
    else backward(h, gam, b, even, odd, prev);
  };
  // Forward metrics before step 0, from equal metrics wrap_ steps earlier.
  std::fill(a_.begin(), a_.end(), 0.0f);
  for (int64_t t = -wrap_; t < 0; ++t) {
    branchStep(circ(t));
    forwardStep(a_.data(), tmp_.data());
    a_.swap(tmp_);
  }
  const int W = std::min<int32_t>(window_, n);
  alpha_.resize(static_cast<std::size_t>(W) * S);
  for (int32_t w0 = 0; w0 < n; w0 += W) {
    const int32_t w1 = std::min<int32_t>(w0 + W, n);
    // Forward through the window, keeping the metrics before each step.
    for (int32_t t = w0; t < w1; ++t) {
      std::copy(a_.begin(), a_.end(), alpha_.begin() + static_cast<std::ptrdiff_t>(t - w0) * S);
      branchStep(t);
      forwardStep(a_.data(), tmp_.data());
      a_.swap(tmp_);
    }
    // Backward metrics after the window's last step, from equal metrics wrap_
    // steps later.
    std::fill(b_.begin(), b_.end(), 0.0f);
    for (int64_t t = static_cast<int64_t>(w1) + wrap_ - 1; t >= w1; --t) {
      branchStep(circ(t));
      backwardStep(b_.data(), tmp_.data());
      b_.swap(tmp_);
    }
    // Back through the window: each step's output ratios, then its metrics.
    for (int32_t t = w1 - 1; t >= w0; --t) {
      branchStep(t);
      const float* a = alpha_.data() + static_cast<std::ptrdiff_t>(t - w0) * S;
      if (half) outputsHalf(h, p0_.data(), p1_.data(), gam, a, b_.data(), even, odd, app + 2 * t);
      else outputs(tb, gam, a, b_.data(), even, odd, app + 2 * t);
      backwardStep(b_.data(), tmp_.data());
      b_.swap(tmp_);
    }
  }
}

}  // namespace hfw::fec
