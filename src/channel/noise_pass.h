// The white noise of the channels added block by block: for callers that need
// the noisy signal alone (the link), not the channel's whole record.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <vector>

#include "runtime/checks.h"
#include "runtime/dyn_array.h"
#include "runtime/host.h"

namespace hfw {

// Where the noise pass writes. `out` is required; the others may be null.
struct NoiseTargets {
  double* out = nullptr;    // faded signal plus noise, total complex samples (re, im)
  double* faded = nullptr;  // the faded signal itself
  double* noise = nullptr;  // the noise added
  double* energy = nullptr;  // += |noise[k]|^2 for k = 0 .. total-1, in that order
};

// Samples per block of the noise pass: the noise, the faded signal and the
// tap processes of a block stay in the processor's caches.
inline constexpr int32_t kNoiseBlock = 4096;

// With A the host's first `total` normal deviates and B the next `total`
// (randn(total, 1) twice), noise[k] = sigma (A[k] + i B[k]) and out[k] =
// faded[k] + noise[k], each written as the channels write it: re =
// (A + B 0) sigma when `zeroImag` (a complex value times sigma, as the fading
// channel forms it), A sigma otherwise. fadedBlock(k0, k1) returns the faded
// samples k0 .. k1-1 (re, im interleaved, valid until the next call).
template <class FadedBlock>
void addNoiseByBlocks(int32_t total, double sigma, bool zeroImag, Host& host, const NoiseTargets& t,
                      FadedBlock&& fadedBlock) {
  const std::size_t b = static_cast<std::size_t>(std::min(total, kNoiseBlock));
  std::vector<double> draws(b), w(2 * b);
  double* o = t.out;
  // A is drawn whole into a column of its own; B, for a host that draws
  // cheaply, a block at a time as the block needs it (in cache), for another
  // whole too.
  const bool inBlocks = host.drawsCheaply();
  DynArray<double> wholeA, wholeB;
  if (inBlocks) {
    wholeA = DynArray<double>::columnForOverwrite(total);
    host.randnInto(wholeA.data(), total);
  } else {
    wholeA = host.randn(static_cast<double>(total), 1.0);
    wholeB = host.randn(static_cast<double>(total), 1.0);
    checkSizeEq(wholeA.numel(), total, HFW_SITE("randn"));
    checkSizeEq(wholeB.numel(), total, HFW_SITE("randn"));
  }
  for (int32_t k0 = 0; k0 < total; k0 += kNoiseBlock) {
    const int32_t m = std::min(kNoiseBlock, total - k0);
    const int64_t at = 2 * static_cast<int64_t>(k0);
    const double* y = fadedBlock(k0, k0 + m);
    double* ob = o + at;
    const double* A = wholeA.data() + k0;
    if (inBlocks) host.randnInto(draws.data(), m);
    const double* B = inBlocks ? draws.data() : wholeB.data() + k0;
    double* wb = w.data();
    if (zeroImag) {
      for (int32_t k = 0; k < m; ++k) wb[2 * k] = (A[k] + B[k] * 0.0) * sigma;
    } else {
      for (int32_t k = 0; k < m; ++k) wb[2 * k] = A[k] * sigma;
    }
    for (int32_t k = 0; k < m; ++k) {
      wb[2 * k + 1] = B[k] * sigma;
      ob[2 * k] = y[2 * k] + wb[2 * k];
      ob[2 * k + 1] = y[2 * k + 1] + wb[2 * k + 1];
    }
    if (t.faded != nullptr) std::copy(y, y + 2 * m, t.faded + at);
    if (t.noise != nullptr) std::copy(wb, wb + 2 * m, t.noise + at);
    if (t.energy != nullptr) {
      double e = *t.energy;
      for (int32_t k = 0; k < m; ++k) e += std::norm(cdouble(wb[2 * k], wb[2 * k + 1]));
      *t.energy = e;
    }
  }
}

}  // namespace hfw
