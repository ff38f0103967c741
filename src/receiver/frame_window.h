// Where the equaliser looks: the frame's start on the symbol grid and the
// window of taps (A symbols before the start's tap, B after) that the probes
// then search for the channel's paths.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

inline constexpr int kPre = 6;        // taps kept before the earliest path: the pulse's precursors
inline constexpr int kPost = 6;       // and after the latest
inline constexpr int kMaxSpan = 128;  // channel window, symbols (the probe must see it whole)

struct FrameWindow {
  bool locked = false;
  int64_t start = 0;  // sample (one-based) of the first preamble symbol on the window's reference tap
  int A = kPre, B = kPost;
};

// From the preamble: a correlation over the samples around frameStart (every
// sampling phase), the phase that gathers the most energy on symbol-spaced
// taps, and a window wide enough for paths the preamble does not show.
// L samples per symbol.
// When the preamble shows nothing (a fade), the first probes are correlated
// instead, one period of the probe each, within half a period of frameStart.
struct ProbeTrain {
  const DynArray<cdouble>* probe = nullptr;  // the plain probe (none: no second look)
  int64_t period = 0;                        // its period, symbols
  int64_t first = 0;                         // the first probe's first symbol in the frame
  int64_t spacing = 0;                       // symbols from one probe to the next
  int64_t count = 0;                         // probes to correlate at most
};
FrameWindow preambleWindow(const DynArray<cdouble>& rx, int64_t frameStart, const DynArray<cdouble>& preamble,
                           int64_t preambleLength, int64_t L, const ProbeTrain& probes = {});

// From the true paths (the genie): the earliest path's delay places the frame,
// the spread of the delays sizes the window. delays in seconds, channelRate in
// symbols per second, D the pulse's half-length in symbols.
FrameWindow genieWindow(const DynArray<double>& delays, double channelRate, int64_t L, int64_t D);

}  // namespace hfw::receiver
