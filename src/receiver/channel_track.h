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

  // The same values as fill, tap by tap: tap i's real parts at re[i * stride
  // + k] and imaginary parts at im[i * stride + k], k < count. Within each
  // stretch between two snapshots the taps run along k (vector lanes).
  void fillSplit(double x0, int count, int stride, double* re, double* im, double* w) const {
    std::size_t j = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), x0) - t.begin());
    int k = 0;
    while (k < count) {
      while (j < t.size() && t[j] <= x0 + k) ++j;
      // The symbols [k, e) lie between the same two snapshots (or past one end).
      int e = k + 1;
      if (j < t.size())
        while (e < count && x0 + e < t[j]) ++e;
      else
        e = count;
      if (j == 0 || j == t.size()) {
        const cdouble* src = &h[(j == 0 ? 0 : t.size() - 1) * taps];
        for (int i = 0; i < taps; ++i) {
          std::fill(re + static_cast<std::ptrdiff_t>(i) * stride + k, re + static_cast<std::ptrdiff_t>(i) * stride + e,
                    src[i].real());
          std::fill(im + static_cast<std::ptrdiff_t>(i) * stride + k, im + static_cast<std::ptrdiff_t>(i) * stride + e,
                    src[i].imag());
        }
      } else {
        const double ta = t[j - 1], span = t[j] - t[j - 1];
        for (int q = k; q < e; ++q) w[q] = (x0 + q - ta) / span;
        const double* p = reinterpret_cast<const double*>(&h[(j - 1) * taps]);
        const double* r = reinterpret_cast<const double*>(&h[j * taps]);
        for (int i = 0; i < taps; ++i) {
          const double pr = p[2 * i], dr = r[2 * i] - p[2 * i], pi = p[2 * i + 1], di = r[2 * i + 1] - p[2 * i + 1];
          double* __restrict orr = re + static_cast<std::ptrdiff_t>(i) * stride;
          double* __restrict oi = im + static_cast<std::ptrdiff_t>(i) * stride;
          for (int q = k; q < e; ++q) {
            orr[q] = pr + w[q] * dr;
            oi[q] = pi + w[q] * di;
          }
        }
      }
      k = e;
    }
  }
};

}  // namespace hfw::receiver
