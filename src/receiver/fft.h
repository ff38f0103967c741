// The equaliser's transforms: FFTW plans made once per size, and a pair of
// aligned work buffers per user.
#pragma once

#include <fftw3.h>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

// Forward and backward in-place plans of one size.
struct FftPlans {
  fftw_plan fwd, bwd;
};

// The plans of size n: made on first use under a lock (plan creation is not
// thread-safe in FFTW; execution is) and kept until the program ends.
// FFTW_ESTIMATE plans are deterministic, so results do not depend on which
// call made them.
FftPlans fftPlansFor(int n);

// Two buffers of n values with the plans' alignment.
class Fft {
 public:
  explicit Fft(int n);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
  cdouble* a() { return reinterpret_cast<cdouble*>(a_); }
  cdouble* b() { return reinterpret_cast<cdouble*>(b_); }
  void forwardA() { fftw_execute_dft(plans_.fwd, a_, a_); }
  void forwardB() { fftw_execute_dft(plans_.fwd, b_, b_); }
  void backwardA() { fftw_execute_dft(plans_.bwd, a_, a_); }
  int size() const { return n_; }

 private:
  int n_;
  fftw_complex* a_ = nullptr;
  fftw_complex* b_ = nullptr;
  FftPlans plans_{};
};

}  // namespace hfw::receiver
