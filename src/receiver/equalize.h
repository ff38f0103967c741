// hfwEqualize: from the matched filter's output to equalised data symbols.
//
// The receiver places the frame from the preamble, estimates the channel from
// every probe, and equalises each data block in the frequency domain: the probe
// before a block and the probe after it carry the same symbols, so the block
// with its closing probe is one period of a circular convolution with the
// channel (the earlier probe is its cyclic prefix). Between probes the channel
// is followed by decision-directed updates; its change within a block is
// removed with the decided symbols before the block is equalised again.
#pragma once

#include <cstdint>
#include <string>

#include "params/milstd.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"
#include "shaping/var_shapping.h"

namespace hfw {

// The receiver's settings; every field is optional on the host side.
struct VarReceiver {
  std::string mode = "coherent";  // "coherent" (estimates the channel) or "genie" (is given it)
  double iterations = 2;          // decision-directed passes after the first, 0..10
  double pruneDb = 30;            // taps weaker than the strongest by more than this are dropped
  DynArray<cdouble> taps{2};      // genie: n-by-P path gains, at the time of each channel input sample
  DynArray<double> delays{2};     // genie: the P path delays, seconds
  double channelSymbolRate = 0;   // genie: symbols per second of the channel's time base (0: milstd.symbolRate)
};

struct EqualizeOut {
  DynArray<cdouble> out;       // data symbols, in hfwDataExtract's order and number
  DynArray<double> noiseVar;   // variance of the remaining noise and interference of each
  double start = 0;            // sample of the first preamble symbol on the earliest kept tap
  double locked = 0;           // 1 when the preamble was found, 0 for a frame miss
  DynArray<double> tapDelays;  // delays of the kept taps, symbols from `start`
  DynArray<cdouble> channel{2};  // taps (rows) at each probe (columns; the probe after block k is column k + 1)
  double noiseEstimate = 0;    // noise variance per symbol measured on the probes
  double mer = 0;              // decision-directed modulation error ratio of `out`, dB
};

template <>
struct RecordDesc<EqualizeOut> {
  using R = EqualizeOut;
  static constexpr FieldDesc<R> fields[] = {
      {"out", &R::out, ShapeRule::column()},
      {"noiseVar", &R::noiseVar, ShapeRule::column()},
      {"start", &R::start, ShapeRule::scalar()},
      {"locked", &R::locked, ShapeRule::scalar()},
      {"tapDelays", &R::tapDelays, ShapeRule::column()},
      {"channel", &R::channel, ShapeRule::matrix()},
      {"noiseEstimate", &R::noiseEstimate, ShapeRule::scalar()},
      {"mer", &R::mer, ShapeRule::scalar()},
  };
};

EqualizeOut hfwEqualize(const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
                        const VarShapping& varShapping, const VarReceiver& varReceiver);

}  // namespace hfw
