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
#include <memory>
#include <string>

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"
#include "params/var_shapping.h"

namespace hfw {

// The receiver's settings; every field is optional on the host side.
struct VarReceiver {
  std::string mode = "coherent";  // "coherent" (estimates the channel) or "genie" (is given it)
  double iterations = 2;          // decision-directed passes after the first, 0..10
  double pruneDb = 30;            // taps weaker than the strongest by more than this are dropped
  DynArray<cdouble> taps{2};      // genie: n-by-P path gains, at the time of each channel input sample
  DynArray<double> delays{2};     // genie: the P path delays, seconds
  double channelSymbolRate = 0;   // genie: symbols per second of the channel's time base (0: milstd.symbolRate)
  // Priors from outside (an iterative receiver's decoder): per data symbol, in
  // the order of `out`, the mean of the transmitted (scrambled) point and its
  // variance about that mean; empty for none.
  DynArray<cdouble> priorMean = DynArray<cdouble>::column(0);
  DynArray<double> priorVar = DynArray<double>::column(0);
  // 1: follow the carrier and the sample clock through the frame from the
  // probes (coherent mode): the residual carrier offset and its drift are
  // turned back and the signal is sampled again on the clock fitted to the
  // probes' delay profiles before the channel is estimated.
  double track = 0;
};

// varReceiver's fields in the host's order. Every field is optional: the host
// passes any of them (struct() for the defaults); see the adapter.
template <>
struct RecordDesc<VarReceiver> {
  using R = VarReceiver;
  static constexpr bool kAllOptional = true;
  static constexpr FieldDesc<R> fields[] = {
      {"mode", &R::mode, ShapeRule::row(20)},
      {"iterations", &R::iterations, ShapeRule::scalar()},
      {"pruneDb", &R::pruneDb, ShapeRule::scalar()},
      {"taps", &R::taps, ShapeRule::matrix()},
      {"delays", &R::delays, ShapeRule::column()},
      {"channelSymbolRate", &R::channelSymbolRate, ShapeRule::scalar()},
      {"priorMean", &R::priorMean, ShapeRule::column()},
      {"priorVar", &R::priorVar, ShapeRule::column()},
      {"track", &R::track, ShapeRule::scalar()},
  };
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
  // With track = 1: the residual carrier offset followed between the probes
  // (Hz at channelSymbolRate, one value per pair of neighbouring probes), the
  // channel's delay at each probe (symbols) and the sample clock's offset
  // taken from it (ppm; 0 when the delays lie on no line); empty and 0
  // otherwise.
  DynArray<double> frequencyTrack = DynArray<double>::column(0);
  DynArray<double> timingTrack = DynArray<double>::column(0);
  double clockOffset = 0;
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
      {"frequencyTrack", &R::frequencyTrack, ShapeRule::column()},
      {"timingTrack", &R::timingTrack, ShapeRule::column()},
      {"clockOffset", &R::clockOffset, ShapeRule::scalar()},
  };
};

EqualizeOut hfwEqualize(const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
                        const VarShapping& varShapping, const VarReceiver& varReceiver);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwEqualize, "rx", "frameStart", "milstd", "varShapping", "varReceiver")

// Another hypothesis about the frame than the one the receiver makes first.
// The link's receiver judges its own result and, when the frame came out
// badly, equalises it again under another hypothesis and keeps the better.
struct EqualizeHypothesis {
  // The window of taps slid around the probe's period to where the probes
  // are explained best, instead of where the preamble puts it.
  bool slideWindow = false;
};

// hfwEqualize for calls that differ in their priors alone (an iterative
// receiver's rounds): the frame's placement, the stream with its carrier and
// clock, and the channel estimates are made once, from the arguments given
// here (their priors are checked and otherwise unused), and each run gives what
// hfwEqualize gives, bit for bit, with these priors in varReceiver.
class PreparedEqualizer {
 public:
  PreparedEqualizer(const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
                    const VarShapping& varShapping, const VarReceiver& varReceiver,
                    const EqualizeHypothesis& hypothesis = {});
  EqualizeOut run(const DynArray<cdouble>& priorMean, const DynArray<double>& priorVar) const;
  // Whether the hypothesis placed the window of taps elsewhere than the
  // preamble did (when not, every run gives what the plain set-up gives).
  bool windowMoved() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

}  // namespace hfw
