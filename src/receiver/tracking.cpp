#include "receiver/tracking.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace hfw::receiver {

DecisionTracker::DecisionTracker(const ChannelTrack& probes, const std::vector<int>& lags, const FrameLayout& lay,
                                 int64_t nBlocks, int64_t sub)
    : probeT_(probes.t),
      probeH_(probes.h),
      lags_(lags),
      lay_(lay),
      nBlocks_(nBlocks),
      sub_(sub),
      Ks_(probes.taps),
      hn_(static_cast<std::size_t>(Ks_)),
      num_(static_cast<std::size_t>(Ks_)),
      hwin_(static_cast<std::size_t>(sub) * static_cast<std::size_t>(Ks_)),
      den_(static_cast<std::size_t>(Ks_)) {}

void DecisionTracker::retrack(ChannelTrack& track, SymbolStream& st, const Usable& usable) {
  const int Ks = Ks_;
  const int64_t dataLen = lay_.dataLength;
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
      std::fill(num_.begin(), num_.end(), cdouble(0));
      std::fill(den_.begin(), den_.end(), 0.0);
      track.fill(static_cast<double>(a0), static_cast<int>(a1 - a0), hwin_.data());
      const int* lag = lags_.data();
      double* nm = reinterpret_cast<double*>(num_.data());
      for (int64_t n = a0; n < a1; ++n) {
        const double* h = reinterpret_cast<const double*>(&hwin_[static_cast<std::size_t>(n - a0) * Ks]);
        const double* sn = reinterpret_cast<const double*>(&st.s(n));
        double er = st.y(n).real(), ei = st.y(n).imag();
        for (int j = 0; j < Ks; ++j) {
          const double* x = sn - 2 * lag[j];
          er -= h[2 * j] * x[0] - h[2 * j + 1] * x[1];
          ei -= h[2 * j] * x[1] + h[2 * j + 1] * x[0];
        }
        for (int j = 0; j < Ks; ++j) {
          const double* x = sn - 2 * lag[j];
          nm[2 * j] += er * x[0] + ei * x[1];
          nm[2 * j + 1] += ei * x[0] - er * x[1];
          den_[static_cast<std::size_t>(j)] += x[0] * x[0] + x[1] * x[1];
        }
      }
      const double tc = (static_cast<double>(a0) + static_cast<double>(a1 - 1)) / 2.0;
      track.at(tc, hn_.data());
      pushProbesBefore(tc);
      next.t.push_back(tc);
      for (int j = 0; j < Ks; ++j) {
        const double d = den_[static_cast<std::size_t>(j)];
        next.h.push_back(hn_[static_cast<std::size_t>(j)] + (d > 0 ? num_[static_cast<std::size_t>(j)] / d : cdouble(0)));
      }
    }
  }
  pushProbesBefore(std::numeric_limits<double>::infinity());
  track = std::move(next);
}

}  // namespace hfw::receiver
