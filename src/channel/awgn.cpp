/*
 * Scales two columns of the host's normal draws and interleaves them as the real and imaginary
 * parts of one noise column.
 */
#include "channel/awgn.h"

#include <cmath>

#include "runtime/checks.h"

namespace hfw {

DynArray<cdouble> whiteNoise(int32_t total, double EsNodB, Host& host) {
  const double P = std::pow(10.0, EsNodB / 10.0);
  // At 0 dB, P is 1 and each part gets variance 0.5, so sigma is about 0.707.
  const double sigma = std::sqrt((1.0 / P) / 2.0);
  const DynArray<double> A = host.randn(static_cast<double>(total), 1.0);
  const DynArray<double> B = host.randn(static_cast<double>(total), 1.0);
  checkSizeEq(A.numel(), total, HFW_SITE("randn"));
  checkSizeEq(B.numel(), total, HFW_SITE("randn"));
  auto w = DynArray<cdouble>::column(total);
  double* o = reinterpret_cast<double*>(w.data());
  for (int32_t k = 0; k < total; ++k) {
    o[2 * k] = A[k] * sigma;
    o[2 * k + 1] = B[k] * sigma;
  }
  return w;
}

}  // namespace hfw
