// The equaliser's transforms: plans made once per size, and aligned work
// buffers per user.
//
// A size with a prime factor p from 17 to 31 (the frame period 2448 = 17 x 144
// is one) is split: p-point transforms of our own across the m = n / p
// interleaved sequences, the twiddles, then FFTW's m-point transforms (fast
// for m's small factors). FFTW has no fast code for such primes (its 2448-point
// plan costs about five times a 2304-point one). Every other size is one FFTW
// plan.
#pragma once

#include <fftw3.h>

#include <vector>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

// Everything a size needs, made once and shared read-only.
struct FftPlans {
  int n = 0;
  int p = 1;                  // the prime split off (1: not split)
  int m = 0;                  // n / p
  fftw_plan fwd = nullptr;    // unsplit: in-place n-point plans
  fftw_plan bwd = nullptr;    // split: m-point plans, p of them, from [k1][n2] into element k1 + p k2
  std::vector<double> cosT, sinT;  // split: cos and sin of 2 pi t k / p, t, k = 1 .. (p-1)/2
  std::vector<double> twRe, twIm;  // split: exp(-2 pi i k1 n2 / n), k1 = 1 .. p-1 (rows of m)
};

// The plans of size n: made on first use under a lock (plan creation is not
// thread-safe in FFTW; execution is) and kept until the program ends.
// FFTW_ESTIMATE plans are deterministic, so results do not depend on which
// call made them.
const FftPlans& fftPlansFor(int n);

// The unnormalised transforms (forward exp(-2 pi i f t / n), backward
// exp(+2 pi i f t / n)) of two buffers of n values, in place.
class Fft {
 public:
  explicit Fft(int n);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
  cdouble* a() { return reinterpret_cast<cdouble*>(a_); }
  cdouble* b() { return reinterpret_cast<cdouble*>(b_); }
  void forwardA() { run(a_, false); }
  void forwardB() { run(b_, false); }
  void backwardA() { run(a_, true); }
  void backwardB() { run(b_, true); }
  int size() const { return n_; }

 private:
  void run(fftw_complex* x, bool backward);
  int n_;
  fftw_complex* a_ = nullptr;
  fftw_complex* b_ = nullptr;
  fftw_complex* y_ = nullptr;  // split sizes: the p-point stage's output
  const FftPlans* plans_ = nullptr;
};

}  // namespace hfw::receiver
