// NativeHost: a deterministic generator of our own for C++ tests, benchmarks
// and the native runner.
//
// Engine: the 32-bit Mersenne Twister MT19937 seeded with the seed value (the
// sequence of std::mt19937, generated here with a branch-free twist, which is
// several times faster on the baseline instruction set).
// Uniform doubles take 53 bits from two draws: (a >> 5) * 2^26 + (b >> 6), over
// 2^53, so every value lies in [0, 1). Normal deviates use the Marsaglia polar
// method on two such uniforms mapped to (-1, 1), both values of a pair used in
// order. The values differ from any interpreter's generator; the same seed
// always gives the same values, on every machine.
#pragma once

#include <cstdint>

#include "runtime/host.h"

namespace hfw {

// MT19937: the same values as std::mt19937 for the same seed.
class Mt19937 {
 public:
  explicit Mt19937(uint32_t s = 5489u) { seed(s); }
  void seed(uint32_t s);
  uint32_t operator()() {
    if (index_ >= kN) twist();
    return out_[index_++];
  }
  // The tempered words not yet drawn (fresh ones when none are left), for
  // callers that read several at once: read from words(), then skip() the
  // number taken.
  int available() {
    if (index_ >= kN) twist();
    return kN - index_;
  }
  const uint32_t* words() const { return out_ + index_; }
  void skip(int count) { index_ += count; }

 private:
  static constexpr int kN = 624;
  // The next kN states, and all of them tempered into out_ at once (a loop
  // the compiler vectorises; a draw is then a load).
  void twist();
  uint32_t state_[kN];
  uint32_t out_[kN] = {};
  int index_ = kN;
};

class NativeHost final : public Host {
 public:
  explicit NativeHost(uint32_t initialSeed = 0) { reset(initialSeed); }

  std::unique_ptr<SavedSettings> seed(double seed) override;
  void restore(const SavedSettings& saved) override;
  DynArray<double> rand(double n) override;
  DynArray<double> randn(double rows, double cols) override;
  bool drawsCheaply() const override { return true; }
  void randnInto(double* out, int32_t n) override;

  // Direct draws, for callers that hold the generator themselves.
  double uniform();
  double normal();

  // Calls counted since construction, for tests of the call contract.
  struct Counts {
    int seed = 0, restore = 0, rand = 0, randn = 0;
  };
  const Counts& counts() const { return counts_; }

 private:
  struct State final : SavedSettings {
    Mt19937 engine;
    bool hasSpare = false;
    double spare = 0.0;
  };
  void reset(uint32_t s);
  void normals(double* out, int64_t n);

  Mt19937 engine_;
  bool hasSpare_ = false;
  double spare_ = 0.0;
  Counts counts_;
};

}  // namespace hfw
