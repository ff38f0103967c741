#include "tx/multiplexer.h"

#include <algorithm>
#include <cmath>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/run_error.h"

namespace hfw {

int32_t shiftedProbeCount(int32_t nBlocks) { return nBlocks >= 63 ? (nBlocks - 63) / 64 + 1 : 0; }

DynArray<cdouble> multiplex(const DynArray<cdouble>& points, const Dims& blocks, const DynArray<cdouble>& preambleFrame,
                            const DynArray<cdouble>& probeFrame, const DynArray<cdouble>& probeShiftFrame) {
  HFW_CALL("multiplex");
  const int32_t Q = probeFrame.numel();
  const int32_t nShifted = shiftedProbeCount(blocks.cols);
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
  const int64_t frame = static_cast<int64_t>(rows) + Q;
  const int64_t head = static_cast<int64_t>(preambleFrame.numel()) + Q;
  const int32_t total = sizeMul(1, head + static_cast<int64_t>(sizeMul(frame, blocks.cols, HFW_SITE("MultiplexOut"))),
                                HFW_SITE("MultiplexOut"));
  DynArray<cdouble> out = DynArray<cdouble>::column(total);
  cdouble* o = out.data();
  o = std::copy(preambleFrame.begin(), preambleFrame.end(), o);
  o = std::copy(probeFrame.begin(), probeFrame.end(), o);
  const cdouble* data = points.data();
  for (int32_t k = 1; k <= blocks.cols; ++k) {
    o = std::copy(data, data + rows, o);
    data += rows;
    const bool shift = k >= 63 && (k - 63) % 64 == 0;
    o = shift ? std::copy(shifted.begin(), shifted.end(), o) : std::copy(probeFrame.begin(), probeFrame.end(), o);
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
  if (std::floor(nP) != nP || std::isinf(nP)) raiseCatalogueError("Coder:MATLAB:NonIntegerInput");
  if (nP > 2147483647.0) raiseCatalogueError("Coder:MATLAB:pmaxsize");
  nP = std::round(nP);
  checkNonNegative(nP, HFW_SITE("ProbeInfo"));

  const CheckSite site = HFW_SITE("ProbeInfo");
  const int32_t pre = sizeMul(1, static_cast<int64_t>(std::min(preambleLength, 4294967296.0)), site);
  const int32_t probe = sizeMul(1, static_cast<int64_t>(std::min(probeLength, 4294967296.0)), site);
  const int32_t data = sizeMul(1, static_cast<int64_t>(std::min(dataLength, 4294967296.0)), site);
  const int32_t block = sizeMul(1, static_cast<int64_t>(data) + probe, site);
  const int32_t total = sizeMul(1, static_cast<int64_t>(pre) + probe + sizeMul(static_cast<int64_t>(nP), block, site), site);

  DynArray<double> out = DynArray<double>::column(total);  // zero-filled: only the ones are written
  double* o = out.data();
  std::fill(o, o + pre + probe, 1.0);
  o += pre + probe;
  for (int32_t k = 0; k < static_cast<int32_t>(nP); ++k) {
    o += data;
    std::fill(o, o + probe, 1.0);
    o += probe;
  }
  return out;
}

}  // namespace hfw
