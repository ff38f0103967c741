#include "runtime/octave_host.h"

#include <cmath>
#include <limits>

#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

constexpr int kN = 624;
constexpr int kM = 397;

void twist(uint32_t* s) {
  constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7fffffffu, kA = 0x9908b0dfu;
  for (int i = 0; i < kN; ++i) {
    const uint32_t y = (s[i] & kUpper) | (s[(i + 1) % kN] & kLower);
    s[i] = s[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? kA : 0u);
  }
}

// Octave's conversion of a seed to a key word: rounded half away from zero
// and saturated at 2^32 - 1; 0 for a value that is not finite.
uint32_t seedKey(double d) {
  if (!std::isfinite(d)) return 0;
  d = std::round(d);
  return d >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(d);
}

// The ziggurat's tables: 256 strips of equal area under exp(-x^2/2), the
// rightmost edge r, the strip area v. k: acceptance bounds on the 53-bit
// magnitude; w: magnitude to x; f: the density at each edge.
struct Ziggurat {
  static constexpr double kR = 3.6541528853610088;
  static constexpr double kInvR = 0.27366123732975828;
  static constexpr double kArea = 0.00492867323399;
  static constexpr double kMantissa = 9007199254740992.0;  // 2^53
  uint64_t k[256];
  double w[256], f[256];
  Ziggurat() {
    double x1 = kR;
    w[255] = x1 / kMantissa;
    f[255] = std::exp(-0.5 * x1 * x1);
    k[0] = static_cast<uint64_t>(x1 * f[255] / kArea * kMantissa);
    w[0] = kArea / f[255] / kMantissa;
    f[0] = 1.0;
    for (int i = 254; i > 0; --i) {
      const double x = std::sqrt(-2.0 * std::log(kArea / x1 + f[i + 1]));
      k[i + 1] = static_cast<uint64_t>(x / x1 * kMantissa);
      w[i] = x / kMantissa;
      f[i] = std::exp(-0.5 * x * x);
      x1 = x;
    }
    k[1] = 0;
  }
};

const Ziggurat& ziggurat() {
  static const Ziggurat z;
  return z;
}

double uniform53(OctaveHost::Twister& t) {
  uint32_t a, b;
  do {
    a = t.draw() >> 5;
    b = t.draw() >> 6;
  } while (a == 0 && b == 0);
  return (a * 67108864.0 + b) / 9007199254740992.0;
}

}  // namespace

void OctaveHost::Twister::seedByKey(uint32_t key) {
  uint32_t* s = state;
  s[0] = 19650218u;
  for (int i = 1; i < kN; ++i) s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + static_cast<uint32_t>(i);
  int i = 1;
  for (int k = kN; k > 0; --k) {
    s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1664525u)) + key;  // one key word: index 0 always
    if (++i >= kN) {
      s[0] = s[kN - 1];
      i = 1;
    }
  }
  for (int k = kN - 1; k > 0; --k) {
    s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    if (++i >= kN) {
      s[0] = s[kN - 1];
      i = 1;
    }
  }
  s[0] = 0x80000000u;
  next = kN;
}

uint32_t OctaveHost::Twister::draw() {
  if (next >= kN) {
    twist(state);
    next = 0;
  }
  uint32_t y = state[next++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

OctaveHost::OctaveHost() {
  // Octave's state at start up is seeded from the clock; a fixed key keeps
  // this host deterministic before its first seed.
  uniform_.seedByKey(0);
  normal_.seedByKey(0);
}

std::unique_ptr<SavedSettings> OctaveHost::seed(double seed) {
  if (!(seed >= 0))
    throw RunError(ErrorKind::Check, "hfw:host:invalidSeed",
                   "The seed must be a non-negative number (as rng(seed, \"twister\") requires).");
  auto saved = std::make_unique<Settings>();
  saved->uniform = uniform_;
  saved->normal = normal_;
  uniform_.seedByKey(seedKey(seed));
  normal_.seedByKey(seedKey(seed));
  return saved;
}

void OctaveHost::restore(const SavedSettings& saved) {
  const auto& s = static_cast<const Settings&>(saved);
  uniform_ = s.uniform;
  normal_ = s.normal;
}

double OctaveHost::uniform() { return uniform53(uniform_); }

double OctaveHost::normal() {
  const Ziggurat& z = ziggurat();
  for (;;) {
    const uint32_t lo = normal_.draw();
    const uint32_t hi = normal_.draw() & 0x3FFFFFu;
    const uint64_t r = (static_cast<uint64_t>(hi) << 32) | lo;  // 54 bits
    const int64_t mag = static_cast<int64_t>(r >> 1);
    const int idx = static_cast<int>(mag & 0xFF);
    const double x = static_cast<double>((r & 1) ? -mag : mag) * z.w[idx];
    if (mag < static_cast<int64_t>(z.k[idx])) return x;
    if (idx == 0) {
      // The tail beyond r (Marsaglia's method); the sign from bit 8 of the magnitude.
      double xx, yy;
      do {
        xx = -Ziggurat::kInvR * std::log(uniform53(normal_));
        yy = -std::log(uniform53(normal_));
      } while (yy + yy <= xx * xx);
      return (mag & 0x100) ? -Ziggurat::kR - xx : Ziggurat::kR + xx;
    }
    if ((z.f[idx - 1] - z.f[idx]) * uniform53(normal_) + z.f[idx] < std::exp(-0.5 * x * x)) return x;
  }
}

DynArray<double> OctaveHost::rand(double n) {
  checkSizeArg(n);
  if (n < 0) n = 0;
  auto out = DynArray<double>::columnForOverwrite(static_cast<int32_t>(n));
  for (double& x : out) x = uniform();
  return out;
}

DynArray<double> OctaveHost::randn(double rows, double cols) {
  checkSizeArg(rows);
  checkSizeArg(cols);
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  auto out = DynArray<double>::matrixForOverwrite(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
  for (double& x : out) x = normal();
  return out;
}

void OctaveHost::randnInto(double* out, int32_t n) {
  for (int32_t k = 0; k < n; ++k) out[k] = normal();
}

}  // namespace hfw
