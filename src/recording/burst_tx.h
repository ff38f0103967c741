// Making a recording: bursts of the waveform, each from a link configuration
// (its own waveform, interleaver mode and constraint length if asked) through the
// link's transmitter and channel (transmit, passChannel; the link's own
// impairments included) without its noise, moved by a carrier offset, placed
// with gaps between them, and white noise of the link's Es/N0 over the whole.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chain/link_config.h"
#include "recording/preamble_search.h"

namespace hfw::chain {

struct RecordingPlan {
  LinkConfig link;  // EsNodB sets the noise over the whole recording; seed the first burst's data
  int bursts = 1;
  // Per burst, cycled: the interleaver mode, the constraint length and the
  // waveform (0: the link's); empty: the link's own.
  struct Mode {
    std::string modointer;
    double codLength = 7;
    double waveform = 0;
  };
  std::vector<Mode> modes;
  double gapMin = 0.5, gapMax = 0.5;                  // seconds of noise before each burst and after the last
  double offsetMin = 0, offsetMax = 0;                // carrier offset per burst, Hz (uniform between)
  bool noise = true;  // false: the caller adds the noise (a real passband file draws its own)
};

struct PlannedBurst {
  LinkConfig link;    // the checked configuration: seed = link.seed + burst - 1
  int64_t start = 0;  // first sample of the burst (after any startDelay of the link), at L x symbolRate
  int64_t samples = 0;
  double carrierHz = 0;
};

// Checks the plan (ConfigError for a bad link field, std::invalid_argument
// for the plan's own settings) and makes the recording: `write` receives the
// samples in order, `burst` each burst's facts as it is placed. Gaps and
// offsets are drawn from a generator seeded by the link's seed, the noise
// from one seeded by its channelSeed: the same plan gives the same samples.
// Returns the recording's length in samples. noiseVariance gives the
// variance per sample of the link's noise at L x symbolRate.
double noiseVariance(const LinkConfig& link);
int64_t makeRecording(const RecordingPlan& plan, const std::function<void(const cdouble*, std::size_t)>& write,
                      const std::function<void(const PlannedBurst&)>& burst);

}  // namespace hfw::chain
