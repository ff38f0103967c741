#include "runtime/native_host.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The values of n calls of normal(), with the generator left as they leave it.
// Candidate pairs are formed from the block of tempered words at hand, all at
// once (their four words each, in the order normal() reads them), the accepted
// ones gathered without a branch, and only as many taken as the values need:
// the words of the candidates after the last one taken stay undrawn. The
// logarithm is the C library's, the other steps are single IEEE operations,
// so every value is normal()'s to the bit.
void NativeHost::normals(double* out, int64_t n) {
  constexpr int kMaxPairs = 624 / 4;
  alignas(64) double us[kMaxPairs], vs[kMaxPairs], ss[kMaxPairs];
  alignas(64) double fu[kMaxPairs], fv[kMaxPairs], fs[kMaxPairs], logs[kMaxPairs];
  int32_t last[kMaxPairs];
  int64_t i = 0;
  while (i < n) {
    if (hasSpare_) {
      out[i++] = spare_;
      hasSpare_ = false;
      continue;
    }
    const int words = engine_.available();
    const int tries = words / 4;
    if (tries == 0) {  // a candidate across two blocks of words
      out[i++] = normal();
      continue;
    }
    const uint32_t* w = engine_.words();
    for (int t = 0; t < tries; ++t) {
      const int32_t a = static_cast<int32_t>(w[4 * t] >> 5), b = static_cast<int32_t>(w[4 * t + 1] >> 6);
      const int32_t c = static_cast<int32_t>(w[4 * t + 2] >> 5), d = static_cast<int32_t>(w[4 * t + 3] >> 6);
      const double u = 2.0 * ((a * 67108864.0 + b) * (1.0 / 9007199254740992.0)) - 1.0;
      const double v = 2.0 * ((c * 67108864.0 + d) * (1.0 / 9007199254740992.0)) - 1.0;
      us[t] = u;
      vs[t] = v;
      ss[t] = u * u + v * v;
    }
    int kept = 0;
    for (int t = 0; t < tries; ++t) {
      const double s = ss[t];
      fu[kept] = us[t];
      fv[kept] = vs[t];
      fs[kept] = s;
      last[kept] = t;
      kept += (s < 1.0) & (s != 0.0);
    }
    const int64_t pairs = (n - i + 1) / 2;
    const int take = static_cast<int>(std::min<int64_t>(kept, pairs));
    engine_.skip(take == pairs ? 4 * (last[take - 1] + 1) : 4 * tries);
    for (int j = 0; j < take; ++j) logs[j] = std::log(fs[j]);
    int j = 0;
#if defined(__SSE2__)
    // Two at a time: the square root of the instruction set is the correctly
    // rounded one std::sqrt gives, without its check for a negative argument
    // (none comes here: 0 < s < 1).
    for (; j + 2 <= take; j += 2) {
      const __m128d f = _mm_sqrt_pd(_mm_div_pd(_mm_mul_pd(_mm_set1_pd(-2.0), _mm_load_pd(logs + j)), _mm_load_pd(fs + j)));
      _mm_store_pd(fu + j, _mm_mul_pd(_mm_load_pd(fu + j), f));
      _mm_store_pd(fv + j, _mm_mul_pd(_mm_load_pd(fv + j), f));
    }
#endif
    for (; j < take; ++j) {
      const double f = std::sqrt(-2.0 * logs[j] / fs[j]);
      fu[j] *= f;
      fv[j] *= f;
    }
    const int whole = take == pairs && (n - i) % 2 == 1 ? take - 1 : take;
    for (int j = 0; j < whole; ++j) {
      out[i + 2 * j] = fu[j];
      out[i + 2 * j + 1] = fv[j];
    }
    i += 2 * whole;
    if (whole < take) {  // an odd count: the pair's second value waits for the next draw
      out[i++] = fu[whole];
      spare_ = fv[whole];
      hasSpare_ = true;
    }
  }
}

void NativeHost::randnInto(double* out, int32_t n) {
  ++counts_.randn;
  if (n > 0) normals(out, n);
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
  auto out = DynArray<double>::matrixForOverwrite(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
  normals(out.data(), out.numel());
  return out;
}

}  // namespace hfw
