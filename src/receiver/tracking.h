// Decision-directed tracking of the channel between the probes: inside every
// data block, snapshots of the channel are added to the probes' own, each a
// least-squares correction of the current track over a window of symbols
// from the residual against the symbols' means.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "params/frame_layout.h"
#include "receiver/channel_track.h"
#include "receiver/symbol_stream.h"

namespace hfw::receiver {

class DecisionTracker {
 public:
  // probes: the track from the probes alone, kept as the fixed points of
  // every retrack; sub: symbols per correction window.
  DecisionTracker(const ChannelTrack& probes, const std::vector<int>& lags, const FrameLayout& lay, int64_t nBlocks,
                  int64_t sub);

  // Which windows take part: block k, stream symbols [a0, a1).
  using Usable = std::function<bool(int64_t k, int64_t a0, int64_t a1)>;

  // The probes' snapshots and one corrected snapshot per usable window, from
  // the current track and the symbols' means in st; replaces track.
  void retrack(ChannelTrack& track, SymbolStream& st, const Usable& usable);

 private:
  std::vector<double> probeT_;
  std::vector<cdouble> probeH_;
  std::vector<int> lags_;
  const FrameLayout& lay_;
  int64_t nBlocks_;
  int64_t sub_;
  int Ks_;
  int lagLo_, lagHi_;
  std::vector<cdouble> hn_, num_;
  std::vector<double> den_;
  // A window's channel tap by tap, the symbols' means over it and its lags,
  // and its residual, split into real and imaginary parts (see
  // subtractThroughTaps).
  std::vector<double> hre_, him_, wt_, sre_, sim_, er_, ei_;
};

}  // namespace hfw::receiver
