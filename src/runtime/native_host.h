// NativeHost: a deterministic generator of our own for C++ tests, benchmarks
// and the native runner.
//
// Engine: 32-bit Mersenne Twister (std::mt19937) seeded with the seed value.
// Uniform doubles take 53 bits from two draws: (a >> 5) * 2^26 + (b >> 6), over
// 2^53, so every value lies in [0, 1). Normal deviates use the Marsaglia polar
// method on two such uniforms mapped to (-1, 1), both values of a pair used in
// order. The values differ from any interpreter's generator; the same seed
// always gives the same values, on every machine.
#pragma once

#include <random>

#include "runtime/host.h"

namespace hfw {

class NativeHost final : public Host {
 public:
  explicit NativeHost(uint32_t initialSeed = 0) { reset(initialSeed); }

  std::unique_ptr<SavedSettings> seed(double seed) override;
  void restore(const SavedSettings& saved) override;
  DynArray<double> rand(double n) override;
  DynArray<double> randn(double rows, double cols) override;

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
    std::mt19937 engine;
    bool hasSpare = false;
    double spare = 0.0;
  };
  void reset(uint32_t s);

  std::mt19937 engine_;
  bool hasSpare_ = false;
  double spare_ = 0.0;
  Counts counts_;
};

}  // namespace hfw
