// The tap process of one fading path: a frozen sum of complex sinusoids.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw {

inline constexpr int kSinusoids = 20;

// Frequencies (Hz) and complex amplitudes of one path's sinusoids.
struct PathSinusoids {
  double freq[kSinusoids];
  double gainRe[kSinusoids];
  double gainIm[kSinusoids];
};

// For k = 0 .. n-1, with t = Ts*k and phi_m = freq_m * (t * 2pi):
//   z_p[k] = sum over m = 0..19, in order, of ((cos phi_m + i sin phi_m) * sqrt(1/20)) * gain_m
// for both paths, written to z1 and z2. Cosine and sine may come from a
// vectorised library within 1 ulp of the C library.
void tapProcesses(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t n, cdouble* z1,
                  cdouble* z2);

// The same with the C library's cosine and sine throughout: the reference that
// the vectorised form is measured and checked against.
void tapProcessesLibm(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t n, cdouble* z1,
                      cdouble* z2);

// The cosine and sine tapProcesses uses, element by element (for tests).
void sinCosBatch(const double* x, double* s, double* c, int64_t n);

// Which implementation of cosine and sine is in use ("libm", "sleef-sse2",
// "sleef-avx2", "sleef-avx512").
const char* sinCosEngine();

}  // namespace hfw
