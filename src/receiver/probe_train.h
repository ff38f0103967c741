// The frame found from its probes: a receiver that knows the link's frame
// (its probe, its layout and its number of blocks) looks for the train of
// known probes, one every data block, when the preamble confirms nothing
// (a preamble in a fade). Summed over the frame's probes, the correlation
// stands out of the noise far more surely than the preamble's alone.
#pragma once

#include <cstdint>

#include "params/frame_layout.h"
#include "runtime/dyn_array.h"

namespace hfw::receiver {

struct ProbeTrainLock {
  bool found = false;
  int64_t frameStart = 0;      // one-based sample of the frame's first symbol (the strongest path)
  double frequencyOffset = 0;  // carrier offset, Hz
  double clock = 0;            // the receiver's sample clock fast by this fraction (the train's spacing)
  double metric = 0;           // detection metric of the train (0..1)
  double ambiguityHz = 0;      // the probe's period in frequency (symbolRate / period): offsets this far apart
                               // give the same train one symbol apart; 0 when the probe does not repeat
};

// Metric the train must reach (noise alone: see docs/synchronisation.md).
inline constexpr double kProbeTrainThreshold = 0.5;
// And metric^2 times the products summed at least this (a chance of about
// e^-40 = 4e-18 per hypothesis on noise alone).
inline constexpr double kProbeTrainSignificance = 40;

// x: matched filter output, L samples per symbol; probe: the plain probe's
// symbols; nBlocks data blocks in the frame. Carrier offsets up to
// searchHz (at most symbolRate / (2 probeLength / 4)) and sample clocks
// within clockLimit (a fraction) are searched.
ProbeTrainLock findProbeTrain(const DynArray<cdouble>& x, int64_t L, const DynArray<cdouble>& probe,
                              const FrameLayout& lay, int64_t nBlocks, double symbolRate, double searchHz,
                              double clockLimit);

}  // namespace hfw::receiver
