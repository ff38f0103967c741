#include "reorder/unshuffle.h"

#include <cmath>
#include <string>
#include <vector>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"
#include "runtime/stage_clock.h"

namespace hfw {

UnshuffleOut hfwUnshuffle(const DynArray<double>& DeinterleaverIn, const InterleaverTable& milstd) {
  HFW_CALL("hfwUnshuffle");
  stageclock::Scope clock("deinterleaver");
  // An uncoded configuration was never interleaved.
  if (milstd.codeRate == 1.0) raiseProgramError("ERRO! Esta configuracao da forma de onda nao utiliza interleaving.");

  const int64_t N = DeinterleaverIn.numel();
  Dims blocks;
  {
    HFW_CALL("reshape");
    std::string text = shapingText("argument 'DeinterleaverIn'", N, "bits", "milstd.interLength", milstd.interLength);
    // Bits short of a whole block: where they were lost, when they were.
    const double block = milstd.interLength;
    if (N > 0 && std::isfinite(block) && block >= 1 && block == std::floor(block)) {
      const double rest = std::fmod(static_cast<double>(N), block);
      if (rest != 0) {
        text.pop_back();
        text += " (" + numberText(block - rest) +
                " bits short of the next: hfwDataExtract keeps only the data blocks whose closing probe arrived, so a "
                "received signal shorter than its frame loses its last blocks there).";
      }
    }
    blocks = reshapeRows(N, milstd.interLength, text);
  }

  // The restored blocks: as many rows as the table has entries.
  const int32_t W = milstd.interTable.numel();
  const double C = static_cast<double>(N) / W;
  checkNonNegative(C, HFW_SITE("dados_deinter_out"));
  checkInteger(C, HFW_SITE("dados_deinter_out"));  // also refuses Inf
  const int32_t cols = sizeMul(1, static_cast<int64_t>(C), HFW_SITE("dados_deinter_out"));
  const int32_t total = sizeMul(W, cols, HFW_SITE("dados_deinter_out"));

  // Every destination is checked before any bit moves: one pass that only
  // notes whether all pass, then the first failing one is reported.
  const double* table = milstd.interTable.data();
  bool valid = true;
  for (int32_t j = 0; j < W; ++j) {
    const double v = table[j];
    valid &= v >= 1.0 && v <= static_cast<double>(W) && v == static_cast<double>(static_cast<int32_t>(v));
  }
  if (!valid)
    for (int32_t j = 0; j < W; ++j) checkIndex(table[j], W, HFW_SITE("milstd.interTable"));

  checkSubAssign(W, cols, blocks.rows, blocks.cols, HFW_SITE("dados_deinter_out"));

  UnshuffleOut result;
  // Zero-filled first: positions no bit lands on read 0, and the fill brings
  // the destination into cache ahead of the scattered writes.
  result.out = DynArray<double>::column(total);
  const double* in = DeinterleaverIn.data();
  double* out = result.out.data();
  for (int32_t b = 0; b < cols; ++b) {
    const double* src = in + static_cast<int64_t>(b) * W;
    double* dst = out + static_cast<int64_t>(b) * W;
    for (int32_t j = 0; j < W; ++j) dst[static_cast<int32_t>(table[j]) - 1] = src[j];
  }
  return result;
}

}  // namespace hfw
