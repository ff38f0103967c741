// The channel from the probes: which taps it has and their values at every
// probe (least squares over the probe's symbols), and the noise left on the
// probes. The genie's version builds the same from the true path gains.
#pragma once

#include <cstdint>
#include <vector>

#include "params/frame_layout.h"
#include "params/milstd.h"
#include "params/var_shapping.h"
#include "receiver/channel_track.h"
#include "receiver/equalize.h"
#include "receiver/frame_window.h"
#include "receiver/symbol_stream.h"

namespace hfw::receiver {

inline constexpr double kFloor = 1e-10;  // smallest noise variance used (a noiseless signal)

struct ChannelEstimate {
  std::vector<int> lags;  // the kept taps, symbols from the frame's reference tap, increasing
  ChannelTrack track;     // their values over time
  double sigma2 = 0;      // noise variance per symbol on the probes (at least kFloor)
  int A = 0, B = 0;       // the window the probes were read with: A taps before, B after
  int Nw = 0;             // observations per probe that see probe symbols only
};

// Probe k (0: after the preamble) lies whole inside the received stream.
struct ProbeSpan {
  const FrameLayout& lay;
  int64_t available;  // stream symbols that lie inside the received signal
  bool valid(int64_t k) const { return lay.probeStart(k) + lay.probeLength <= available; }
};

// The probe's period: the shortest shift that maps it onto itself wherever
// both overlap (0 when none does).
// Probes longer than kLongestPeriodProbe symbols are not searched (0).
inline constexpr int kLongestPeriodProbe = 4096;
int probePeriod(const DynArray<cdouble>& probe);

// Estimating: every tap of the window [-A, B] from every probe, the taps that
// stand clear of the noise and within pruneDb of the strongest kept, then
// those taps alone again (fewer unknowns, less noise), one snapshot per probe.
ChannelEstimate estimateFromProbes(SymbolStream& st, const Milstd& milstd, const FrameLayout& lay, int64_t nBlocks,
                                   int A, int B, int64_t available, double pruneDb);

// The receiver's second look at a frame it decoded badly: the window of taps
// slid around the probe's period (its span kept, its start moved in steps of
// kSlideStep symbols), and the placement whose taps leave the least of the
// probes unexplained, taken only when that is under kSlideGain of what the
// given window leaves (the given window is returned otherwise). A path the preamble missed in a fade that lies just
// outside the first window shows only as noise there (the window spans less
// than the period, so it does not fold back inside).
inline constexpr int kSlideStep = 8;
inline constexpr double kSlideGain = 0.5;
FrameWindow slideWindow(SymbolStream& st, const Milstd& milstd, const FrameLayout& lay, int64_t nBlocks,
                        const FrameWindow& win, int64_t available);

// Every tap of the window [-A, B] at every probe inside the stream, by least
// squares: K = A + B + 1 values per probe (tap -A first), the probe numbers
// and the symbol times of the estimates.
struct ProbeSnapshots {
  int K = 0;
  std::vector<int64_t> probe;
  std::vector<double> t;
  std::vector<cdouble> h;
};
ProbeSnapshots probeSnapshots(SymbolStream& st, const Milstd& milstd, const FrameLayout& lay, int64_t nBlocks, int A,
                              int B, int64_t available);

// The genie: snapshots of the true channel on the symbol grid every few
// symbols from the path gains (taps n-by-P at the channel's input samples,
// delays in seconds at channelRate symbols per second), the taps above -40 dB
// of the strongest, and the noise measured on the probes against them.
ChannelEstimate genieChannel(SymbolStream& st, const VarReceiver& vr, const VarShapping& vs, const FrameLayout& lay,
                             int64_t nBlocks, int64_t start, int A, int B, int64_t available, double channelRate);

}  // namespace hfw::receiver
