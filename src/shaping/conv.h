// Direct-form convolution of a complex column with real taps, shared by the
// transmit and matched filters.
//
// Every output is a sum accumulated in the design's order: real and imaginary
// parts separately, each starting from 0, over increasing input index. The
// speed comes from computing many outputs side by side (each SIMD lane owns one
// output and adds its terms in that order), never from reordering a sum.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/dyn_array.h"

namespace hfw {

// Output length of conv(column of M samples, row of N taps): M + N - 1, or
// M + N when either is empty. A column not longer than the filter gives a
// result that would have to be a row, so unless the result is a single sample
// the call ends with the orientation error.
int32_t convLength(int32_t M, int32_t N);

// For m = 0 .. count-1 (zero-based) writes
//   out[m * outStride] = sum over i = max(0, m-T+1) .. min(F-1, m), increasing,
//                        of x[i] * g[(m-i) * gStride].
// Outputs with no term are 0. gStride > 1 reads one phase of a longer filter,
// outStride > 1 writes every outStride-th output: together they give the
// transmit filter's polyphase form, which never multiplies a stuffed zero.
void convolveTaps(const cdouble* x, int64_t F, const double* g, int64_t gStride, int64_t T, cdouble* out,
                  int64_t outStride, int64_t count);

using ConvolveFn = void (*)(const cdouble* x, int64_t F, const double* g, int64_t gStride, int64_t T, cdouble* out,
                            int64_t outStride, int64_t count);

// Every build of convolveTaps this CPU can run, the widest (the one in use)
// first, for tests and benchmarks.
struct ConvolveKernel {
  const char* name;
  ConvolveFn fn;
};
std::vector<ConvolveKernel> convolveKernels();

}  // namespace hfw
