#include "receiver/frame_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace hfw::receiver {

namespace {

constexpr int kReach = 48;            // the probes look this far either side of the preamble's strongest tap
constexpr int64_t kSearch = 120;      // preamble search either side of the coarse start, symbols
constexpr int64_t kPreambleUsed = 1024;
constexpr double kLockLevel = 0.03;   // peak |correlation|^2 over signal power: noise alone stays near 1/1024

}  // namespace

FrameWindow genieWindow(const DynArray<double>& delays, double channelRate, int64_t L, int64_t D) {
  FrameWindow w;
  double dmin = std::numeric_limits<double>::infinity(), dmax = 0;
  for (int32_t p = 0; p < delays.numel(); ++p) {
    const double d = delays[p] * channelRate * static_cast<double>(L);
    dmin = std::min(dmin, d);
    dmax = std::max(dmax, d);
  }
  w.start = 1 + 2 * D * L + static_cast<int64_t>(std::llround(dmin));
  w.B = static_cast<int>(std::min<double>(kMaxSpan - w.A, std::ceil((dmax - dmin) / static_cast<double>(L)) + kPost));
  w.locked = true;
  return w;
}

FrameWindow preambleWindow(const DynArray<cdouble>& rx, int64_t frameStart, const DynArray<cdouble>& preamble,
                           int64_t preambleLength, int64_t L, const ProbeTrain& probes) {
  FrameWindow w;
  w.start = frameStart;
  const int64_t nrx = rx.numel();
  const int64_t Np = std::min<int64_t>(preambleLength, kPreambleUsed);
  int64_t lo = std::max<int64_t>(1, frameStart - kSearch * L);
  int64_t hi = std::min<int64_t>(frameStart + kSearch * L, nrx - (Np - 1) * L);
  std::vector<double> power;
  double peak = 0, energy = 0;
  if (hi >= lo) {
    power.resize(static_cast<std::size_t>(hi - lo + 1));
    const cdouble* pre = preamble.data();
    for (int64_t o = lo; o <= hi; ++o) {
      const cdouble* r = rx.data() + (o - 1);
      double sr = 0, si = 0;
      for (int64_t m = 0; m < Np; ++m) {
        const cdouble a = r[m * L], b = pre[m];
        sr += a.real() * b.real() + a.imag() * b.imag();
        si += a.imag() * b.real() - a.real() * b.imag();
      }
      const double p = (sr * sr + si * si) / static_cast<double>(Np * Np);
      power[static_cast<std::size_t>(o - lo)] = p;
      peak = std::max(peak, p);
    }
    const int64_t last = std::min<int64_t>(nrx, hi + (Np - 1) * L);
    for (int64_t s = lo; s <= last; ++s) energy += std::norm(rx[static_cast<int32_t>(s - 1)]);
    energy /= static_cast<double>(last - lo + 1);
  }
  w.locked = energy > 0 && peak / energy >= kLockLevel;
  if (!w.locked && probes.probe != nullptr) {
    // A preamble in a fade: the first probes' correlation places the paths
    // instead, one period of the probe at a time (it repeats after
    // probes.period symbols, so the search stays within half a period).
    const int64_t reach = probes.period / 2 - 1;
    const DynArray<cdouble>& pr = *probes.probe;
    lo = std::max<int64_t>(1, frameStart - reach * L);
    hi = std::min<int64_t>(frameStart + reach * L, nrx);
    power.assign(static_cast<std::size_t>(std::max<int64_t>(hi - lo + 1, 0)), 0.0);
    peak = 0;
    energy = 0;
    int64_t seen = 0, samples = 0;
    for (int64_t k = 0; k < probes.count; ++k) {
      const int64_t at = (probes.first + k * probes.spacing) * L;  // from the frame's first symbol
      if (hi + at + (probes.period - 1) * L > nrx) break;
      ++seen;
      for (int64_t o = lo; o <= hi; ++o) {
        const cdouble* r = rx.data() + (o - 1 + at);
        cdouble acc = 0;
        for (int64_t m = 0; m < probes.period; ++m) acc += r[m * L] * std::conj(pr[static_cast<int32_t>(m)]);
        power[static_cast<std::size_t>(o - lo)] += std::norm(acc);
      }
      const int64_t qEnd = std::min<int64_t>(hi + at + probes.period * L, nrx + 1);
      for (int64_t q = lo + at; q < qEnd; ++q) energy += std::norm(rx[static_cast<int32_t>(q - 1)]);
      samples += std::max<int64_t>(qEnd - lo - at, 0);
    }
    if (seen > 0 && samples > 0) {
      const double n = static_cast<double>(probes.period);
      for (double& p : power) {
        p /= static_cast<double>(seen) * n * n;
        peak = std::max(peak, p);
      }
      energy /= static_cast<double>(samples);
      w.locked = energy > 0 && peak / energy >= kLockLevel;
    }
  }
  if (!w.locked) return w;
  // The sampling phase that gathers the most energy on symbol-spaced taps,
  // and the earliest and latest taps on it within 15 dB of the strongest and
  // clear of the correlation's noise.
  int64_t first = -1, lastTap = -1, strongest = -1;
  std::vector<double> phaseEnergy(static_cast<std::size_t>(L), 0.0);
  for (int64_t o = lo; o <= hi; ++o) phaseEnergy[static_cast<std::size_t>((o - lo) % L)] += power[static_cast<std::size_t>(o - lo)];
  const int64_t phase = std::max_element(phaseEnergy.begin(), phaseEnergy.end()) - phaseEnergy.begin();
  const double noiseLevel = 4.0 * energy / static_cast<double>(Np);
  double best = 0;
  for (int64_t o = lo + phase; o <= hi; o += L) {
    if (power[static_cast<std::size_t>(o - lo)] > best) strongest = o;
    best = std::max(best, power[static_cast<std::size_t>(o - lo)]);
  }
  const double level = std::max(best * std::pow(10.0, -1.5), noiseLevel);
  for (int64_t o = lo + phase; o <= hi; o += L) {
    if (power[static_cast<std::size_t>(o - lo)] >= level) {
      if (first < 0) first = o;
      lastTap = o;
    }
  }
  if (first < 0) {
    w.locked = false;
    return w;
  }
  // The preamble is one short look at the channel: a path in a fade while it
  // is sent is missing from it, and the correlation's sidelobes can stand in
  // for a path. The window the probes search is therefore wider than what
  // the preamble shows: kReach symbols either side of its strongest tap,
  // shortened (evenly) to kMaxSpan if need be. The probes then decide.
  w.start = first;
  const int lastLag = static_cast<int>(std::min<int64_t>(kMaxSpan - w.A - 1, (lastTap - first) / L));
  const int peakLag = static_cast<int>((strongest - first) / L);
  w.B = std::min(kMaxSpan - w.A - 1, lastLag + kPost);
  int wideA = std::max(w.A, kReach - peakLag), wideB = std::max(w.B, peakLag + kReach);
  while (wideA + wideB + 1 > kMaxSpan) {
    if (wideA - w.A >= wideB - w.B) --wideA;
    else --wideB;
  }
  w.A = wideA;
  w.B = wideB;
  return w;
}

}  // namespace hfw::receiver
