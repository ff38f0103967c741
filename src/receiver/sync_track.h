// Tracking of the carrier and of the sample clock through the frame, from the
// probes: the channel estimated on every probe turns, from one probe to the
// next, by what is left of the carrier offset (the paths' own Doppler averages
// out), and its delay profile slides by what the clocks disagree.
#pragma once

#include <cstdint>
#include <vector>

#include "receiver/channel_estimate.h"

namespace hfw::receiver {

struct SyncTrack {
  // Residual carrier frequency, cycles per symbol, at the probes' times
  // (piecewise linear between them, held beyond).
  std::vector<double> t;
  std::vector<double> nu;
  // The delay of the channel at each probe, symbols (the phase slope of its
  // spectrum in the pulse's flat band), and the clock offset fitted to it
  // (symbols of drift per symbol).
  std::vector<double> centre;
  double clock = 0;
  double clockError = 0;   // the clock's standard error, symbols per symbol
  double clockSpread = 0;  // RMS of the slides between probes about the clock's, weighted, symbols
  // One path: the delay profile's power above its noise (the median tap)
  // lies within kOnePathTaps of its strongest tap, kOnePathShare of it or
  // more (0.5-0.73 over 150 'poor' links, 0.96-0.99 on white noise). The delay cannot then jump from path to path: each probe's delay,
  // read from its own spectrum, lies on the clock's line, and the weighted
  // line through them gives the clock and its standard error. (The slides'
  // errors are differences of the probes' errors, so the slides' own
  // standard error overstates a single path's by an order of magnitude: a
  // clock of a few ppm went untaken.)
  bool onePath = false;
  double lineClock = 0;       // symbols per symbol
  double lineClockError = 0;  // its standard error
  double lineDelay = 0;       // the line's delay at the probes' weighted mean time, symbols (tap -A at 0)
  // The carrier's phase (radians) at stream symbol n, from symbol 0.
  std::vector<double> phase;  // one value per stream symbol
};

// From the probes' all-tap snapshots, over a stream of nSym symbols; the
// pulse's roll-off bounds the band where its spectrum is flat.
SyncTrack trackSync(const ProbeSnapshots& ps, int64_t nSym, double rolloff);

}  // namespace hfw::receiver
