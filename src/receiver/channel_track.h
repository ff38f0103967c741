// The channel over time as the receiver knows it: snapshots of the kept taps
// at increasing symbol times, linearly interpolated between them (and held
// beyond the first and the last).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

struct ChannelTrack {
  int taps = 0;
  std::vector<double> t;   // symbol times, increasing
  std::vector<cdouble> h;  // taps values per snapshot

  void at(double x, cdouble* out) const {
    const std::size_t j = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), x) - t.begin());
    if (j == 0 || j == t.size()) {
      const cdouble* src = &h[(j == 0 ? 0 : t.size() - 1) * taps];
      std::copy(src, src + taps, out);
      return;
    }
    const double w = (x - t[j - 1]) / (t[j] - t[j - 1]);
    const cdouble* p = &h[(j - 1) * taps];
    const cdouble* q = &h[j * taps];
    for (int i = 0; i < taps; ++i) out[i] = p[i] + w * (q[i] - p[i]);
  }

  // The channel at the count symbol times x0, x0 + 1, ..., taps by taps.
  void fill(double x0, int count, cdouble* out) const {
    std::size_t j = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), x0) - t.begin());
    for (int k = 0; k < count; ++k, out += taps) {
      const double x = x0 + k;
      while (j < t.size() && t[j] <= x) ++j;
      if (j == 0 || j == t.size()) {
        const cdouble* src = &h[(j == 0 ? 0 : t.size() - 1) * taps];
        std::copy(src, src + taps, out);
        continue;
      }
      const double w = (x - t[j - 1]) / (t[j] - t[j - 1]);
      const double* p = reinterpret_cast<const double*>(&h[(j - 1) * taps]);
      const double* q = reinterpret_cast<const double*>(&h[j * taps]);
      double* o = reinterpret_cast<double*>(out);
      for (int i = 0; i < 2 * taps; ++i) o[i] = p[i] + w * (q[i] - p[i]);
    }
  }
};

}  // namespace hfw::receiver
