/*
 * Refines a channel track inside the data blocks by rebuilding it from the probes' snapshots and
 * one corrected snapshot per usable window. For each window the current track and the symbol means
 * predict the received samples, and what is left over gives each tap's correction. The scratch
 * buffers are sized once and overwritten window by window, so one tracker must not run retrack
 * concurrently.
 */
#include "receiver/tracking.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "receiver/block_equalize.h"  // subtractThroughTaps

namespace hfw::receiver {

// lags must not be empty, since its extremes are dereferenced, and lay is held by reference and
// must outlive the tracker. sre_ and sim_ span a window plus the lag spread: sub = 32 with lags -2
// to 5 needs 39 entries.
DecisionTracker::DecisionTracker(const ChannelTrack& probes, const std::vector<int>& lags, const FrameLayout& lay,
                                 int64_t nBlocks, int64_t sub)
    : probeT_(probes.t),
      probeH_(probes.h),
      lags_(lags),
      lay_(lay),
      nBlocks_(nBlocks),
      sub_(sub),
      Ks_(probes.taps),
      lagLo_(*std::min_element(lags.begin(), lags.end())),
      lagHi_(*std::max_element(lags.begin(), lags.end())),
      hn_(static_cast<std::size_t>(Ks_)),
      num_(static_cast<std::size_t>(Ks_)),
      den_(static_cast<std::size_t>(Ks_)),
      hre_(static_cast<std::size_t>(sub) * static_cast<std::size_t>(Ks_)),
      him_(static_cast<std::size_t>(sub) * static_cast<std::size_t>(Ks_)),
      wt_(static_cast<std::size_t>(sub)),
      sre_(static_cast<std::size_t>(sub + lagHi_ - lagLo_)),
      sim_(static_cast<std::size_t>(sub + lagHi_ - lagLo_)),
      er_(static_cast<std::size_t>(sub)),
      ei_(static_cast<std::size_t>(sub)) {}

void DecisionTracker::retrack(ChannelTrack& track, SymbolStream& st, const Usable& usable) {
  const int Ks = Ks_;
  const int64_t dataLen = lay_.dataLength;
  // track is still read for every window, so the new one is built aside and moved in at the end.
  ChannelTrack next;
  next.taps = Ks;
  std::size_t pi = 0;
  auto pushProbesBefore = [&](double t) {
    while (pi < probeT_.size() && probeT_[pi] < t) {
      next.t.push_back(probeT_[pi]);
      next.h.insert(next.h.end(), probeH_.begin() + static_cast<std::ptrdiff_t>(pi * Ks),
                    probeH_.begin() + static_cast<std::ptrdiff_t>((pi + 1) * Ks));
      ++pi;
    }
  };
  for (int64_t k = 1; k <= nBlocks_; ++k) {
    const int64_t ds = lay_.dataStart(k);
    for (int64_t a0 = ds; a0 < ds + dataLen; a0 += sub_) {
      const int64_t a1 = std::min(a0 + sub_, ds + dataLen);
      if (!usable(k, a0, a1)) continue;
      const int n = static_cast<int>(a1 - a0);
      track.fillSplit(static_cast<double>(a0), n, n, hre_.data(), him_.data(), wt_.data());
      const cdouble* sm = &st.s(a0 - lagHi_);
      for (int i = 0; i < n + lagHi_ - lagLo_; ++i) {
        sre_[static_cast<std::size_t>(i)] = sm[i].real();
        sim_[static_cast<std::size_t>(i)] = sm[i].imag();
      }
      const cdouble* y = &st.y(a0);
      for (int i = 0; i < n; ++i) {
        er_[static_cast<std::size_t>(i)] = y[i].real();
        ei_[static_cast<std::size_t>(i)] = y[i].imag();
      }
      subtractThroughTaps(Ks, n, lags_.data(), lagHi_, hre_.data(), him_.data(), sre_.data(), sim_.data(),
                          er_.data(), ei_.data());
      // Each tap's correction: the residual against its symbols, and their energy.
      for (int j = 0; j < Ks; ++j) {
        // The buffer starts at symbol a0 - lagHi_, so with lagHi_ = 5 and lag 2 the offset is 3
        // and xr[0] is symbol a0 - 2.
        const double* xr = sre_.data() + (lagHi_ - lags_[static_cast<std::size_t>(j)]);
        const double* xi = sim_.data() + (lagHi_ - lags_[static_cast<std::size_t>(j)]);
        double nr = 0, ni = 0, d = 0;
        for (int i = 0; i < n; ++i) {
          const double er = er_[static_cast<std::size_t>(i)], ei = ei_[static_cast<std::size_t>(i)];
          nr += er * xr[i] + ei * xi[i];
          ni += ei * xr[i] - er * xi[i];
          d += xr[i] * xr[i] + xi[i] * xi[i];
        }
        num_[static_cast<std::size_t>(j)] = cdouble(nr, ni);
        den_[static_cast<std::size_t>(j)] = d;
      }
      const double tc = (static_cast<double>(a0) + static_cast<double>(a1 - 1)) / 2.0;
      track.at(tc, hn_.data());
      // Earlier probes go in first, which keeps next.t in ascending order.
      pushProbesBefore(tc);
      next.t.push_back(tc);
      for (int j = 0; j < Ks; ++j) {
        const double d = den_[static_cast<std::size_t>(j)];
        // A tap whose symbols carry no energy keeps the current track's value instead of dividing
        // by zero.
        next.h.push_back(hn_[static_cast<std::size_t>(j)] + (d > 0 ? num_[static_cast<std::size_t>(j)] / d : cdouble(0)));
      }
    }
  }
  // Adds the probes left after the last window; with no usable window the track becomes the probes
  // alone.
  pushProbesBefore(std::numeric_limits<double>::infinity());
  track = std::move(next);
}

}  // namespace hfw::receiver
