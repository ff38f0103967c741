/*
 * Turns equalised symbols into bit log-likelihood ratios and, the other way, ratios into symbol
 * means and variances, each time through a Constellation built from the Milstd record. The forward
 * path refuses a bad record, length, noise variance or symbol through rxFail before computing,
 * then refuses ratios that came out non-finite. The reverse path repeats none of these checks, so
 * it needs a record that softDemap has already accepted.
 */
#include "receiver/soft_demap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "receiver/alphabet.h"
#include "receiver/receiver_errors.h"
#include "runtime/call_site.h"
#include "runtime/stage_clock.h"

namespace hfw {

SoftDemapOut hfwSoftDemap(const DynArray<cdouble>& symbols, const DynArray<double>& noiseVar, const Milstd& milstd) {
  return softDemap(symbols, noiseVar, milstd, Demapper::kExact);
}

SoftDemapOut softDemap(const DynArray<cdouble>& symbols, const DynArray<double>& noiseVar, const Milstd& milstd,
                       Demapper kind) {
  HFW_CALL("hfwSoftDemap");
  stageclock::Scope clock("demapper");
  const char* fn = "hfwSoftDemap";
  const int nb = checkBitsToSym(fn, milstd);
  const int64_t blockLength = checkWholeCount(fn, "milstd", "dataLength", milstd.dataLength, 1);
  const Constellation alphabet = receiverAlphabet(fn, milstd, blockLength, true);
  const int64_t n = symbols.numel();
  // The check on dataLength keeps blockLength at 1 or more, so this modulo cannot divide by zero.
  // An empty input passes it.
  if (n % blockLength != 0)
    rxFail(fn, "symbols", nullptr, "a whole number of data blocks (a multiple of " + std::to_string(blockLength) + " symbols)",
           std::to_string(n) + " symbols");
  const int64_t nv = noiseVar.numel();
  if (!(nv == n || nv == 1))
    rxFail(fn, "noiseVar", nullptr, "one value per symbol (" + std::to_string(n) + ") or a single value",
           std::to_string(nv) + " values");
  for (int64_t i = 0; i < nv; ++i) {
    const double v = noiseVar[i];
    // Written as a negation so that NaN is refused too, which v <= 0 would let through; +Inf
    // passes.
    if (!(v > 0))
      rxFail(fn, "noiseVar", nullptr, "positive values (Inf erases a symbol)",
             numberText(v) + " at element " + std::to_string(i + 1));
  }

  for (int64_t i = 0; i < n; ++i)
    if (!std::isfinite(symbols[i].real()) || !std::isfinite(symbols[i].imag()))
      rxFail(fn, "symbols", nullptr, "finite values", "a non-finite value at element " + std::to_string(i + 1));

  SoftDemapOut out;
  out.llr = DynArray<double>::column(sizeMul(n, nb, HFW_SITE("llr")));
  // A single noise variance goes in with step 0, so the one value serves every symbol; otherwise
  // the step is 1.
  if (kind == Demapper::kMaxLog)
    alphabet.llrMaxLog(symbols.data(), n, noiseVar.data(), nv == 1 ? 0 : 1, out.llr.data());
  else
    alphabet.llr(symbols.data(), n, noiseVar.data(), nv == 1 ? 0 : 1, out.llr.data());
  // Every ratio is finite (an erased symbol's are 0), as hfwDecode takes
  // them: a symbol so large against its noise variance that its ratio
  // overflows is refused.
  for (int64_t k = 0; k < out.llr.numel(); ++k)
    if (!std::isfinite(out.llr[k])) {
      // Ratios lie nb to a symbol, so with nb = 3 the ratio k = 7 belongs to i = 2, reported as
      // symbol 3.
      const int64_t i = k / nb;
      rxFail(fn, "noiseVar", nullptr, "a noise variance against which the symbols' ratios are finite",
             numberText(noiseVar[nv == 1 ? 0 : i]) + " for symbol " + std::to_string(i + 1) + " (" +
                 numberText(symbols[i].real()) + (symbols[i].imag() < 0 ? " - " : " + ") +
                 numberText(std::fabs(symbols[i].imag())) + "i), whose ratios overflow");
    }
  return out;
}

void softSymbols(const double* llr, int64_t n, const Milstd& milstd, cdouble* mean, double* var) {
  stageclock::Scope clock("soft symbols");
  const int nb = static_cast<int>(milstd.bitsToSym);
  const Constellation alphabet(nb, milstd.demapper.data(), milstd.constellation.data(), milstd.scrambler.data(),
                               static_cast<int64_t>(milstd.dataLength));
  alphabet.softSymbols(llr, n, mean, var);
}

}  // namespace hfw
