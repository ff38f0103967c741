#include "tx/bit_source.h"

#include <cmath>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

DynArray<double> randomBits(double nBits, double seed, Host& host) {
  HFW_CALL("randomBits");
  // The guard holds the caller's settings from here on: any failure below
  // unwinds through it and puts them back before the error reaches the caller.
  RngGuard guard(host, seed);

  // The count is a size argument: whole, finite, within 32 bits, not negative.
  const std::string about = "The data bit count nframe*milstd.inputBitsPerInter (argument 'nframe') is " +
                            numberText(nBits) + ".";
  if (std::floor(nBits) != nBits || std::isinf(nBits)) raiseCatalogueErrorAbout("Coder:MATLAB:NonIntegerInput", about);
  if (nBits > 2147483647.0) raiseCatalogueErrorAbout("Coder:MATLAB:pmaxsize", about);
  checkNonNegative(nBits, HFW_SITE("nframe*milstd.inputBitsPerInter"));

  DynArray<double> bits = host.rand(nBits);
  bits.asColumn();
  // u < 0.5 gives 0, u >= 0.5 gives 1; written over the draw in place.
  for (double& u : bits) u = floorOf(2.0 * u);

  guard.restore();
  return bits;
}

}  // namespace hfw
