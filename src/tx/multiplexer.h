// The transmit frame, laid out by FrameLayout (params/frame_layout.h): the
// preamble once, one probe, then every data block followed by a probe, the
// shifted probe after blocks 63, 127, 191, ...
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"
#include "runtime/numeric.h"

namespace hfw {

// MultiplexOut from the data points (blocks.rows symbols per block, blocks.cols
// blocks, block by block) and the known symbols.
DynArray<cdouble> multiplex(const DynArray<cdouble>& points, const Dims& blocks, const DynArray<cdouble>& preambleFrame,
                            const DynArray<cdouble>& probeFrame, const DynArray<cdouble>& probeShiftFrame);

// 1 for every known symbol, 0 for data: preambleLength + probeLength ones, then
// per data block dataLength zeros and probeLength ones. The block count is
// derived from the length of the multiplexed stream.
DynArray<double> probeInfo(int64_t multiplexLength, double preambleLength, double dataLength, double probeLength);

}  // namespace hfw
