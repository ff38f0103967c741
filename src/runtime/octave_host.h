// OctaveHost: a native Host whose draws are the values GNU Octave's own
// generator gives, so that a block run outside Octave (from Python, from C++)
// returns the same bits as the same block called from Octave with the same
// arguments.
//
// What it reproduces (checked against octave-cli in tests/unit/test_octave_host.cpp):
// - rng(seed, "twister") seeds two Mersenne Twister MT19937 states, one for
//   rand and one for randn, each as rand("state", seed) does: the seed becomes
//   a 32-bit key (rounded half away from zero, saturated at 2^32 - 1; 0
//   for a value that is not finite) and the state is the reference
//   initialisation by a key array of one element.
// - rand: 53-bit uniform doubles on (0, 1) from two draws, (a >> 5) * 2^26 +
//   (b >> 6) over 2^53, a draw pair of zeros being drawn again.
// - randn: the 256-level ziggurat of Marsaglia and Tsang on 54-bit draws
//   (53 bits of magnitude and a sign bit), tables computed at start up.
// rand and randn each advance only their own state, as in Octave.
#pragma once

#include <cstdint>

#include "runtime/host.h"

namespace hfw {

class OctaveHost final : public Host {
 public:
  OctaveHost();

  std::unique_ptr<SavedSettings> seed(double seed) override;
  void restore(const SavedSettings& saved) override;
  DynArray<double> rand(double n) override;
  DynArray<double> randn(double rows, double cols) override;
  void randnInto(double* out, int32_t n) override;
  bool drawsCheaply() const override { return true; }

  // Direct draws.
  double uniform();
  double normal();

  struct Twister {
    uint32_t state[624];
    int next = 624;
    void seedByKey(uint32_t key);
    uint32_t draw();
  };

 private:
  struct Settings final : SavedSettings {
    Twister uniform, normal;
  };
  Twister uniform_, normal_;
};

}  // namespace hfw
