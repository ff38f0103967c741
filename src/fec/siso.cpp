#include "fec/siso.h"

#include <algorithm>
#include <bit>

namespace hfw::fec {

namespace {
constexpr float kNever = -1e30f;  // far below any metric difference met in a window
}

TailBitingSiso::TailBitingSiso(int K, uint32_t g0, uint32_t g1)
    : K_(K), S_(1 << (K - 1)), wrap_(12 * (K - 1)), window_(2048) {
  const int R = 1 << K;
  sign0_.resize(R);
  sign1_.resize(R);
  one0_.resize(R);
  zero0_.resize(R);
  one1_.resize(R);
  zero1_.resize(R);
  for (int r = 0; r < R; ++r) {
    const int o0 = std::popcount(static_cast<uint32_t>(r) & g0) & 1;
    const int o1 = std::popcount(static_cast<uint32_t>(r) & g1) & 1;
    sign0_[r] = o0 ? -0.5f : 0.5f;
    sign1_[r] = o1 ? -0.5f : 0.5f;
    one0_[r] = o0 ? 0.0f : kNever;
    zero0_[r] = o0 ? kNever : 0.0f;
    one1_[r] = o1 ? 0.0f : kNever;
    zero1_[r] = o1 ? kNever : 0.0f;
  }
  gam_.resize(R);
  a_.resize(S_);
  b_.resize(S_);
  tmp_.resize(S_);
}

// Branch metric of every register content at step t: half the sum of the
// step's ratios, each with the sign of the output bit (+ for 0).
void TailBitingSiso::branches(const float* in, int32_t t, float* gam) const {
  const float c0 = in[2 * t], c1 = in[2 * t + 1];
  const int R = 2 * S_;
  for (int r = 0; r < R; ++r) gam[r] = sign0_[r] * c0 + sign1_[r] * c1;
}

// State s' is reached from (s' >> 1) and (s' >> 1) + S/2 through the register
// contents s' and s' + S. Metrics are kept relative to state 0.
void TailBitingSiso::forward(const float* gam, const float* a, float* next) const {
  const int h = S_ / 2;
  for (int j = 0; j < h; ++j) {
    const float p = a[j], q = a[j + h];
    next[2 * j] = std::max(p + gam[2 * j], q + gam[2 * j + S_]);
    next[2 * j + 1] = std::max(p + gam[2 * j + 1], q + gam[2 * j + 1 + S_]);
  }
  const float ref = next[0];
  for (int s = 0; s < S_; ++s) next[s] -= ref;
}

// State s leads to (2 s + u) mod S through the register content 2 s + u.
void TailBitingSiso::backward(const float* gam, const float* b, float* prev) const {
  const int h = S_ / 2;
  for (int s = 0; s < h; ++s) {
    prev[s] = std::max(b[2 * s] + gam[2 * s], b[2 * s + 1] + gam[2 * s + 1]);
    prev[s + h] = std::max(b[2 * s] + gam[2 * (s + h)], b[2 * s + 1] + gam[2 * (s + h) + 1]);
  }
  const float ref = prev[0];
  for (int s = 0; s < S_; ++s) prev[s] -= ref;
}

void TailBitingSiso::decode(const float* in, int32_t n, float* app) {
  const int S = S_, R = 2 * S_;
  auto circ = [n](int64_t t) { return static_cast<int32_t>(((t % n) + n) % n); };
  float* gam = gam_.data();
  // Forward metrics before step 0, from equal metrics wrap_ steps earlier.
  std::fill(a_.begin(), a_.end(), 0.0f);
  for (int64_t t = -wrap_; t < 0; ++t) {
    branches(in, circ(t), gam);
    forward(gam, a_.data(), tmp_.data());
    a_.swap(tmp_);
  }
  const int W = std::min<int32_t>(window_, n);
  alpha_.resize(static_cast<std::size_t>(W) * S);
  for (int32_t w0 = 0; w0 < n; w0 += W) {
    const int32_t w1 = std::min<int32_t>(w0 + W, n);
    // Forward through the window, keeping the metrics before each step.
    for (int32_t t = w0; t < w1; ++t) {
      std::copy(a_.begin(), a_.end(), alpha_.begin() + static_cast<std::ptrdiff_t>(t - w0) * S);
      branches(in, t, gam);
      forward(gam, a_.data(), tmp_.data());
      a_.swap(tmp_);
    }
    // Backward metrics after the window's last step, from equal metrics wrap_
    // steps later.
    std::fill(b_.begin(), b_.end(), 0.0f);
    for (int64_t t = static_cast<int64_t>(w1) + wrap_ - 1; t >= w1; --t) {
      branches(in, circ(t), gam);
      backward(gam, b_.data(), tmp_.data());
      b_.swap(tmp_);
    }
    // Back through the window: each step's output ratios, then its metrics.
    for (int32_t t = w1 - 1; t >= w0; --t) {
      branches(in, t, gam);
      const float* a = alpha_.data() + static_cast<std::ptrdiff_t>(t - w0) * S;
      const float* b = b_.data();
      float z0 = kNever, o0 = kNever, z1 = kNever, o1 = kNever;
      for (int r = 0; r < R; ++r) {
        const float m = a[r >> 1] + gam[r] + b[r & (S - 1)];
        o0 = std::max(o0, m + one0_[r]);
        z0 = std::max(z0, m + zero0_[r]);
        o1 = std::max(o1, m + one1_[r]);
        z1 = std::max(z1, m + zero1_[r]);
      }
      app[2 * t] = z0 - o0;
      app[2 * t + 1] = z1 - o1;
      backward(gam, b_.data(), tmp_.data());
      b_.swap(tmp_);
    }
  }
}

}  // namespace hfw::fec
