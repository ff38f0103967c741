// The tap process of one fading path: a frozen sum of complex sinusoids.
#pragma once

#include <cstdint>
#include <vector>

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
//   z_p[k] = sum over m = 0..19 of ((cos phi_m + i sin phi_m) * sqrt(1/20)) * gain_m
// for both paths, written to z1 and z2: within 1e-12 of the formula, scaled
// by the sum of |gain_m| sqrt(1/20) (the terms are turned from sample to
// sample and their phases computed afresh every 512 samples; see
// tap_kernel.inc), the same bits on any number of threads.
void tapProcesses(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t n, cdouble* z1,
                  cdouble* z2);

// Samples first .. last-1 of the same processes (the same bits as
// tapProcesses gives them), written to z1[0 ..] and z2[0 ..], on the calling
// thread.
void tapProcessesRange(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t first,
                       int64_t last, cdouble* z1, cdouble* z2);

// The formula itself, term by term and sample by sample with the C library's
// cosine and sine, in the order written above: the reference for tests and
// benchmarks.
void tapProcessesFormula(const PathSinusoids& path1, const PathSinusoids& path2, double Ts, int64_t n, cdouble* z1,
                         cdouble* z2);

// Threads tapProcesses may use for one long signal (1 by default; 0 or less:
// one per core). Samples are independent, so the results are the same bits on
// any number. Callers that already run many links at once leave it at 1.
void setTapThreads(int threads);
int tapThreads();

// Which implementation of cosine and sine is in use ("libm", "sleef-sse2",
// "sleef-avx2", "sleef-avx512").
const char* sinCosEngine();

// Every build of tapProcesses this CPU can run, the one in use first and the
// one on the C library's cosine and sine last, each with the cosine and sine
// it uses element by element, for tests and benchmarks.
struct TapEngine {
  const char* name;
  void (*taps)(const PathSinusoids&, const PathSinusoids&, double, int64_t, cdouble*, cdouble*);
  void (*batch)(const double*, double*, double*, int64_t);
  // Samples first .. n-1 only, z1 and z2 pointing at sample 0.
  void (*from)(const PathSinusoids&, const PathSinusoids&, double, int64_t, int64_t, cdouble*, cdouble*);
  // The same, z1 and z2 pointing at sample `first`.
  void (*at)(const PathSinusoids&, const PathSinusoids&, double, int64_t, int64_t, cdouble*, cdouble*);
};
std::vector<TapEngine> tapEngines();

}  // namespace hfw
