#include "receiver/probe_train.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "receiver/channel_estimate.h"
#include "receiver/line_fit.h"

namespace hfw::receiver {

namespace {
constexpr int kSegments = 4;  // the probe is correlated in this many segments
}

ProbeTrainLock findProbeTrain(const DynArray<cdouble>& x, int64_t L, const DynArray<cdouble>& probe,
                              const FrameLayout& lay, int64_t nBlocks, double symbolRate, double searchHz,
                              double clockLimit) {
  ProbeTrainLock out;
  const int64_t Q = probe.numel();
  const int64_t G = Q / kSegments;
  const int64_t N = x.numel();
  const int64_t span = (kSegments * G - 1) * L + 1;
  if (L < 1 || G < 8 || nBlocks < 1 || N < span || !(searchHz <= symbolRate / (2.0 * static_cast<double>(G))))
    return out;
  // Per sample offset t: the differential value of the probe's segments
  // (its phase the carrier's turn over G symbols, its size independent of
  // it) and their energy.
  const int64_t nt = N - span + 1;
  std::vector<cdouble> d(static_cast<std::size_t>(nt));
  std::vector<double> e(static_cast<std::size_t>(nt));
  for (int64_t t = 0; t < nt; ++t) {
    cdouble prev = 0, acc = 0;
    double en = 0;
    for (int j = 0; j < kSegments; ++j) {
      cdouble c = 0;
      const cdouble* xs = x.data() + t + j * G * L;
      const cdouble* ps = probe.data() + j * G;
      for (int64_t m = 0; m < G; ++m) c += xs[m * L] * std::conj(ps[m]);
      if (j > 0) acc += c * std::conj(prev);
      en += std::norm(c);
      prev = c;
    }
    d[static_cast<std::size_t>(t)] = acc;
    e[static_cast<std::size_t>(t)] = en;
  }
  // Folded over the block's period at every offset and every clock
  // hypothesis (steps that slide the last probe by half a sample at most).
  const double period = static_cast<double>(lay.block() * L);
  const int64_t slots = static_cast<int64_t>(std::ceil(static_cast<double>(N) / period)) + 1;
  const double step = 0.5 / (static_cast<double>(slots) * period);
  const int64_t hyp = static_cast<int64_t>(std::floor(clockLimit / step));
  const int64_t P = static_cast<int64_t>(period);
  double bestRho = 0;
  int64_t bestPhi = -1, bestTerms = 0;
  double bestEps = 0;
  cdouble bestD = 0;
  std::vector<int64_t> offs;
  for (int64_t h = -hyp; h <= hyp; ++h) {
    const double eps = static_cast<double>(h) * step;
    offs.clear();
    for (int64_t k = 0; k < slots; ++k) offs.push_back(std::llround(static_cast<double>(k) * period * (1 + eps)));
    for (int64_t phi = 0; phi < P; ++phi) {
      cdouble D = 0;
      double E = 0;
      int64_t terms = 0;
      for (const int64_t o : offs) {
        const int64_t t = phi + o;
        if (t >= nt) break;
        D += d[static_cast<std::size_t>(t)];
        E += e[static_cast<std::size_t>(t)];
        ++terms;
      }
      const double rho = E > 0 ? std::abs(D) / (E * (kSegments - 1) / kSegments) : 0;
      if (rho > bestRho) {
        bestRho = rho;
        bestPhi = phi;
        bestEps = eps;
        bestD = D;
        bestTerms = terms * (kSegments - 1);
      }
    }
  }
  out.metric = bestRho;
  // On noise alone the metric of n products exceeds r with a chance of
  // about exp(-n r^2) per hypothesis: a train needs both the threshold and
  // enough products for that chance to be negligible.
  if (bestPhi < 0 || bestRho < kProbeTrainThreshold ||
      bestRho * bestRho * static_cast<double>(bestTerms) < kProbeTrainSignificance)
    return out;
  // Which slot carries the probe after the preamble: the run of the frame's
  // nBlocks + 1 probes that gathers the most.
  std::vector<double> q;
  for (int64_t k = 0;; ++k) {
    const int64_t t = bestPhi + std::llround(static_cast<double>(k) * period * (1 + bestEps));
    if (t >= nt) break;
    q.push_back(std::abs(d[static_cast<std::size_t>(t)]));
  }
  const int64_t nq = static_cast<int64_t>(q.size());
  double bestRun = -1;
  int64_t first = 0;
  // The run may begin before the capture's first slot (a frame cut short)
  // or end after its last.
  for (int64_t j = -nBlocks; j < nq; ++j) {
    double s = 0;
    for (int64_t k = std::max<int64_t>(j, 0); k <= std::min<int64_t>(j + nBlocks, nq - 1); ++k) s += q[static_cast<std::size_t>(k)];
    if (s > bestRun) {
      bestRun = s;
      first = j;
    }
  }
  const double probe0 = static_cast<double>(bestPhi) + static_cast<double>(first) * period * (1 + bestEps);
  const double start = probe0 - static_cast<double>(lay.preambleLength * L) * (1 + bestEps);
  if (start < 0) return out;  // the frame's head is not in the capture
  // The carrier at the frame's head: a line through the probes' phases
  // (each weighted by its size; the drift moves the carrier over the frame)
  // taken back to the first symbol.
  constexpr double kTwoPi = 6.283185307179586;
  const double ref = std::arg(bestD);
  LineFit fit;
  for (int64_t k = std::max<int64_t>(first, 0); k <= std::min<int64_t>(first + nBlocks, nq - 1); ++k) {
    const int64_t t = bestPhi + std::llround(static_cast<double>(k) * period * (1 + bestEps));
    const cdouble v = d[static_cast<std::size_t>(t)];
    fit.add(std::abs(v), static_cast<double>(k - first), ref + std::arg(v * std::polar(1.0, -ref)));
  }
  const double slope = fit.slope();
  const double mean = fit.sw > 0 ? fit.sy / fit.sw : ref;
  const double xm = fit.sw > 0 ? fit.sx / fit.sw : 0;
  const double head = -static_cast<double>(lay.preambleLength) / static_cast<double>(lay.block());
  const double turn = mean + slope * (head - xm);
  out.found = true;
  out.frameStart = std::llround(start) + 1;
  out.frequencyOffset = turn / (kTwoPi * static_cast<double>(G)) * symbolRate;
  out.clock = bestEps;
  const int per = probePeriod(probe);
  out.ambiguityHz = per > 0 ? symbolRate / per : 0;
  return out;
}

}  // namespace hfw::receiver
