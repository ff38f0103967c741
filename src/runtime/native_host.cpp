#include "runtime/native_host.h"

#include <cmath>
#include <string>

#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

void Mt19937::seed(uint32_t s) {
  state_[0] = s;
  for (int i = 1; i < kN; ++i) state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  index_ = kN;
}

// The matrix step without a branch on the low bit (a data-dependent branch the
// processor mispredicts half the time).
void Mt19937::twist() {
  constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7fffffffu, kA = 0x9908b0dfu;
  constexpr int kM = 397;
  int i = 0;
  for (; i < kN - kM; ++i) {
    const uint32_t y = (state_[i] & kUpper) | (state_[i + 1] & kLower);
    state_[i] = state_[i + kM] ^ (y >> 1) ^ (-(y & 1u) & kA);
  }
  for (; i < kN - 1; ++i) {
    const uint32_t y = (state_[i] & kUpper) | (state_[i + 1] & kLower);
    state_[i] = state_[i + kM - kN] ^ (y >> 1) ^ (-(y & 1u) & kA);
  }
  const uint32_t y = (state_[kN - 1] & kUpper) | (state_[0] & kLower);
  state_[kN - 1] = state_[kM - 1] ^ (y >> 1) ^ (-(y & 1u) & kA);
  for (int k = 0; k < kN; ++k) {
    uint32_t t = state_[k];
    t ^= t >> 11;
    t ^= (t << 7) & 0x9d2c5680u;
    t ^= (t << 15) & 0xefc60000u;
    t ^= t >> 18;
    out_[k] = t;
  }
  index_ = 0;
}

void NativeHost::reset(uint32_t s) {
  engine_.seed(s);
  hasSpare_ = false;
  spare_ = 0.0;
}

std::unique_ptr<SavedSettings> NativeHost::seed(double seed) {
  ++counts_.seed;
  // The seed rules of an interpreter's twister: a whole number in 0 .. 2^32 - 1.
  if (!(seed >= 0.0 && seed <= 4294967295.0) || std::floor(seed) != seed)
    throw RunError(ErrorKind::Check, "hfw:host:invalidSeed",
                   "The seed must be a whole number from 0 to 4294967295.");
  auto saved = std::make_unique<State>();
  saved->engine = engine_;
  saved->hasSpare = hasSpare_;
  saved->spare = spare_;
  reset(static_cast<uint32_t>(seed));
  return saved;
}

void NativeHost::restore(const SavedSettings& saved) {
  ++counts_.restore;
  const auto& s = static_cast<const State&>(saved);
  engine_ = s.engine;
  hasSpare_ = s.hasSpare;
  spare_ = s.spare;
}

double NativeHost::uniform() {
  const uint32_t a = static_cast<uint32_t>(engine_()) >> 5;
  const uint32_t b = static_cast<uint32_t>(engine_()) >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

double NativeHost::normal() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  double u, v, s;
  do {
    u = 2.0 * uniform() - 1.0;
    v = 2.0 * uniform() - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * f;
  hasSpare_ = true;
  return u * f;
}

DynArray<double> NativeHost::rand(double n) {
  ++counts_.rand;
  checkSizeArg(n);
  if (n < 0) n = 0;
  auto out = DynArray<double>::column(static_cast<int32_t>(n));
  for (double& x : out) x = uniform();
  return out;
}

DynArray<double> NativeHost::randn(double rows, double cols) {
  ++counts_.randn;
  checkSizeArg(rows);
  checkSizeArg(cols);
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  auto out = DynArray<double>::matrix(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
  for (double& x : out) x = normal();
  return out;
}

}  // namespace hfw
