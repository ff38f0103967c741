/*
 * Builds the transmit stream and a matching 1/0 column that marks its known symbols. Both
 * functions take their offsets from FrameLayout, which keeps the ones of the second over the
 * preamble and probes of the first. The stream builder sizes its layout from the arrays it is
 * given, while the marker works from the nominal lengths and recovers the block count from the
 * finished stream's length, so it runs second.
 */
#include "tx/multiplexer.h"

#include <algorithm>
#include <cmath>

#include "params/frame_layout.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/run_error.h"

namespace hfw {

DynArray<cdouble> multiplex(const DynArray<cdouble>& points, const Dims& blocks, const DynArray<cdouble>& preambleFrame,
                            const DynArray<cdouble>& probeFrame, const DynArray<cdouble>& probeShiftFrame) {
  HFW_CALL("multiplex");
  const int32_t Q = probeFrame.numel();
  const int32_t nShifted = static_cast<int32_t>(FrameLayout::shiftedProbeCount(blocks.cols));
  // The shifted probe takes the place of whole probe columns; an empty
  // selection always fits.
  if (nShifted > 0) checkSubAssign(Q, nShifted, probeShiftFrame.numel(), nShifted, HFW_SITE("aux2"));

  // The shifted probe as the product with 1 + 0i: equal for finite symbols, and
  // an infinite part turns the other part of its symbol into NaN.
  DynArray<cdouble> shifted = DynArray<cdouble>::column(nShifted > 0 ? Q : 0);
  for (int32_t j = 0; j < shifted.numel(); ++j) {
    const double re = probeShiftFrame[j].real();
    const double im = probeShiftFrame[j].imag();
    shifted[j] = cdouble(re * 1.0 - im * 0.0, re * 0.0 + im * 1.0);
  }

  const int32_t rows = blocks.rows;
  const FrameLayout layout{preambleFrame.numel(), Q, rows};
  // The sum is formed in 64 bits, so it cannot wrap before the outer sizeMul sees it.
  const int32_t total =
      sizeMul(1, layout.head() + static_cast<int64_t>(sizeMul(layout.block(), blocks.cols, HFW_SITE("MultiplexOut"))),
              HFW_SITE("MultiplexOut"));
  DynArray<cdouble> out = DynArray<cdouble>::column(total);
  cdouble* o = out.data();
  std::copy(preambleFrame.begin(), preambleFrame.end(), o);
  std::copy(probeFrame.begin(), probeFrame.end(), o + layout.probeStart(0));
  const cdouble* data = points.data();
  // Blocks count from 1 because probe 0 is the one that follows the preamble.
  for (int32_t k = 1; k <= blocks.cols; ++k) {
    std::copy(data, data + rows, o + layout.dataStart(k));
    data += rows;
    const DynArray<cdouble>& probe = FrameLayout::probeShifted(k) ? shifted : probeFrame;
    std::copy(probe.begin(), probe.end(), o + layout.probeStart(k));
  }
  return out;
}

DynArray<double> probeInfo(int64_t multiplexLength, double preambleLength, double dataLength, double probeLength) {
  HFW_CALL("probeInfo");
  for (const auto& [value, site] : {std::pair{preambleLength, HFW_SITE("milstd.preambleLength")},
                                    std::pair{dataLength, HFW_SITE("milstd.dataLength")},
                                    std::pair{probeLength, HFW_SITE("milstd.probeLength")}}) {
    checkInteger(value, site);
    checkNonNegative(value, site);
  }
  // Data blocks in the stream, evaluated in this order.
  double nP = (static_cast<double>(multiplexLength) - preambleLength - probeLength) / (dataLength + probeLength);
  // With preamble 4, data 3 and probe 2, a stream of 16 gives (16 - 4 - 2) / 5 = 2 blocks. NaN
  // from 0/0 fails the floor comparison because it differs from itself; infinity equals its own
  // floor and needs the separate test.
  if (std::floor(nP) != nP || std::isinf(nP)) raiseCatalogueError("Coder:MATLAB:NonIntegerInput");
  if (nP > 2147483647.0) raiseCatalogueError("Coder:MATLAB:pmaxsize");
  nP = std::round(nP);
  // A stream shorter than preamble plus probe can give a negative whole number, which passes the
  // tests above.
  checkNonNegative(nP, HFW_SITE("ProbeInfo"));

  const CheckSite site = HFW_SITE("ProbeInfo");
  // The cap keeps the cast to int64_t defined for huge or infinite lengths, yet stays beyond the
  // int32_t range.
  const int32_t pre = sizeMul(1, static_cast<int64_t>(std::min(preambleLength, 4294967296.0)), site);
  const int32_t probe = sizeMul(1, static_cast<int64_t>(std::min(probeLength, 4294967296.0)), site);
  const int32_t data = sizeMul(1, static_cast<int64_t>(std::min(dataLength, 4294967296.0)), site);
  const int32_t block = sizeMul(1, static_cast<int64_t>(data) + probe, site);
  const int32_t total = sizeMul(1, static_cast<int64_t>(pre) + probe + sizeMul(static_cast<int64_t>(nP), block, site), site);

  DynArray<double> out = DynArray<double>::column(total);  // zero-filled: only the ones are written
  double* o = out.data();
  const FrameLayout layout{pre, probe, data};
  std::fill(o, o + layout.head(), 1.0);
  // For lengths 4, 3, 2 and two blocks, ones fill 0..5, 9..10 and 14..15.
  for (int32_t k = 1; k <= static_cast<int32_t>(nP); ++k) std::fill(o + layout.probeStart(k), o + layout.probeStart(k) + probe, 1.0);
  return out;
}

}  // namespace hfw
