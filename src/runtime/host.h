// Host: the random generator the transmitter and the channel draw from.
//
// Inside Octave or MATLAB the host is the interpreter's own generator (MexHost,
// in the gateway); natively it is NativeHost. A block seeds the generator,
// draws what it needs in a fixed order (so that equal arguments give equal
// results on one host), and puts the caller's settings back on every path out
// of the call through RngGuard.
#pragma once

#include <algorithm>
#include <memory>

#include "runtime/checks.h"
#include "runtime/dyn_array.h"

namespace hfw {

// Opaque generator settings saved by Host::seed.
class SavedSettings {
 public:
  virtual ~SavedSettings() = default;
};

class Host {
 public:
  virtual ~Host() = default;
  // Seeds the generator from `seed` ("twister") and returns the settings it had before.
  virtual std::unique_ptr<SavedSettings> seed(double seed) = 0;
  // Puts saved settings back.
  virtual void restore(const SavedSettings& saved) = 0;
  // rand(n, 1): a real column of uniform values in [0, 1).
  virtual DynArray<double> rand(double n) = 0;
  // randn(rows, cols): standard normal deviates, column-major.
  virtual DynArray<double> randn(double rows, double cols) = 0;
  // The n values randn(n, 1) gives, written to out[0 .. n-1]. Successive
  // calls give the values of one call for their total. A host that can draws
  // straight into `out` (no column of its own); this one copies randn's.
  virtual void randnInto(double* out, int32_t n) {
    const DynArray<double> v = randn(static_cast<double>(n), 1.0);
    checkSizeEq(v.numel(), n, HFW_SITE("randn"));
    std::copy(v.begin(), v.end(), out);
  }
  // Whether a draw in many small pieces costs what one draw of them all
  // does (a generator in this process); a host that calls into an
  // interpreter for every draw says no, and is asked for long columns.
  virtual bool drawsCheaply() const { return false; }
};

// Seeds on construction; restores the saved settings when restore() is called
// or, failing that, when the guard dies (a failed call), so the caller's
// generator is left as it was on every path.
class RngGuard {
 public:
  RngGuard(Host& host, double seed) : host_(host), saved_(host.seed(seed)) {}
  ~RngGuard() {
    if (saved_) {
      try {
        host_.restore(*saved_);
      } catch (...) {
        // The call is already failing; the first error is the one reported.
      }
    }
  }
  // Normal path: restore now, letting a host error end the call.
  void restore() {
    auto s = std::move(saved_);
    if (s) host_.restore(*s);
  }
  RngGuard(const RngGuard&) = delete;
  RngGuard& operator=(const RngGuard&) = delete;

 private:
  Host& host_;
  std::unique_ptr<SavedSettings> saved_;
};

}  // namespace hfw
