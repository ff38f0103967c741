#include "receiver/channel_estimate.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "receiver/frame_window.h"
#include "shaping/rrc_fir.h"

namespace hfw::receiver {

namespace {
constexpr double kPi = 3.141592653589793;
}

namespace {

constexpr int kGenieNodeSpacing = 16;  // symbols between the genie's channel snapshots

// Least-squares operator of a probe: for the window of observations that see
// probe symbols only, G = (S^H S)^-1 S^H over the given lags, and the diagonal
// of (S^H S)^-1 (a tap estimate's noise variance over the noise variance).
struct ProbeLs {
  Eigen::MatrixXcd S;  // observations by lags
  Eigen::MatrixXcd G;  // lags by observations
  Eigen::VectorXd floor;
};

ProbeLs solveProbeLs(const DynArray<cdouble>& probe, int A, int B, const std::vector<int>& lags) {
  const int Q = probe.numel();
  const int Nw = Q - A - B;
  ProbeLs p;
  p.S.resize(Nw, static_cast<Eigen::Index>(lags.size()));
  for (int i = 0; i < Nw; ++i)
    for (std::size_t c = 0; c < lags.size(); ++c) p.S(i, static_cast<Eigen::Index>(c)) = probe[B + i - lags[c]];
  const Eigen::MatrixXcd gram = p.S.adjoint() * p.S;
  const Eigen::LDLT<Eigen::MatrixXcd> ldlt(gram);
  p.G = ldlt.solve(p.S.adjoint());
  p.floor = p.G.rowwise().squaredNorm();  // the diagonal of (S^H S)^-1 = G G^H
  return p;
}

// The operators depend only on the probe, the window and the lags, which stay
// the same over a sweep: kept for the calls that follow, up to `capacity` of
// them in each cache (the oldest goes first).
struct ProbeLsCache {
  struct Entry {
    std::vector<cdouble> probe;
    int A, B;
    std::vector<int> lags;
    std::shared_ptr<const ProbeLs> ls;
  };
  std::mutex m;
  std::vector<Entry> entries;
  std::size_t capacity;
};

std::shared_ptr<const ProbeLs> probeLs(const DynArray<cdouble>& probe, int A, int B, const std::vector<int>& lags,
                                       ProbeLsCache& cache) {
  const std::vector<cdouble> key(probe.begin(), probe.end());
  {
    std::lock_guard<std::mutex> g(cache.m);
    for (const ProbeLsCache::Entry& e : cache.entries)
      if (e.A == A && e.B == B && e.lags == lags && e.probe == key) return e.ls;
  }
  auto ls = std::make_shared<const ProbeLs>(solveProbeLs(probe, A, B, lags));
  std::lock_guard<std::mutex> g(cache.m);
  if (cache.entries.size() >= cache.capacity) cache.entries.erase(cache.entries.begin());
  cache.entries.push_back(ProbeLsCache::Entry{key, A, B, lags, ls});
  return ls;
}

std::shared_ptr<const ProbeLs> probeLs(const DynArray<cdouble>& probe, int A, int B, const std::vector<int>& lags) {
  static ProbeLsCache kept{{}, {}, 32};
  return probeLs(probe, A, B, lags, kept);
}

// Raised-cosine pulse at t symbol periods.
double raisedCosine(double t, double beta) {
  if (t == 0) return 1.0;
  const double x = kPi * t;
  const double sinc = std::sin(x) / x;
  const double d = 2.0 * beta * t;
  if (std::abs(std::abs(d) - 1.0) < 1e-9) return (kPi / 4) * std::sin(kPi / (2 * beta)) / (kPi / (2 * beta));
  return sinc * std::cos(beta * x) / (1.0 - d * d);
}

}  // namespace

int probePeriod(const DynArray<cdouble>& p) {
  const int q = p.numel();
  if (q > kLongestPeriodProbe) return 0;  // a probe this long is not one of the waveform's
  for (int d = 1; d < q; ++d) {
    bool same = true;
    for (int i = 0; i + d < q && same; ++i) same = std::abs(p[i + d] - p[i]) < 1e-9;
    if (same) return d;
  }
  return 0;
}

ChannelEstimate estimateFromProbes(SymbolStream& st, const Milstd& milstd, const FrameLayout& lay, int64_t nBlocks,
                                   int A, int B, int64_t available, double pruneDb) {
  ChannelEstimate ce;
  const int Q = static_cast<int>(lay.probeLength);
  const ProbeSpan probes{lay, available};
  auto windowStart = [&](int64_t k) { return lay.probeStart(k) + B; };

  // Every tap of the window from every probe, then the taps that matter.
  struct Profile {
    int A = 0, B = 0;
    std::vector<double> power;  // mean |tap|^2 over the probes, tap -A first
    double noise0 = 0, top = 0;
    int64_t used = 0;
    std::shared_ptr<const ProbeLs> plain;
  };
  auto measure = [&](int a, int b) {
    Profile pr;
    pr.A = a;
    pr.B = b;
    const int k = a + b + 1, nw = Q - a - b;
    std::vector<int> all(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) all[static_cast<std::size_t>(i)] = i - a;
    pr.plain = probeLs(milstd.probeFrame, a, b, all);
    const auto shiftedP = FrameLayout::shiftedProbeCount(nBlocks) > 0 ? probeLs(milstd.probeShiftFrame, a, b, all) : pr.plain;
    pr.power.assign(static_cast<std::size_t>(k), 0.0);
    double e = 0;
    int64_t df = 0;
    Eigen::VectorXcd y(nw);
    for (int64_t j = 0; j <= nBlocks; ++j) {
      if (!probes.valid(j)) continue;
      const ProbeLs& ls = FrameLayout::probeShifted(j) ? *shiftedP : *pr.plain;
      for (int i = 0; i < nw; ++i) y(i) = st.y(lay.probeStart(j) + b + i);
      const Eigen::VectorXcd h = ls.G * y;
      e += (y - ls.S * h).squaredNorm();
      df += nw - k;
      ++pr.used;
      for (int i = 0; i < k; ++i) pr.power[static_cast<std::size_t>(i)] += std::norm(h(i));
    }
    pr.noise0 = df > 0 ? e / static_cast<double>(df) : kFloor;
    for (double& p : pr.power) {
      p /= static_cast<double>(std::max<int64_t>(pr.used, 1));
      pr.top = std::max(pr.top, p);
    }
    return pr;
  };
  const double rel = std::pow(10.0, -pruneDb / 10);
  auto kept = [&](const Profile& pr) {
    // A tap of noise alone averages to noise0 * floor; over few probes its
    // average strays further, and the wide window offers many such taps.
    const double clear = std::max(4.0, 1.0 + 6.0 / std::sqrt(static_cast<double>(std::max<int64_t>(pr.used, 1))));
    std::vector<int> out;
    for (int i = 0; i < pr.A + pr.B + 1; ++i) {
      const double p = pr.power[static_cast<std::size_t>(i)];
      if (p >= pr.top * rel && p >= clear * pr.noise0 * pr.plain->floor(i)) out.push_back(i - pr.A);
    }
    if (out.empty())
      out.push_back(static_cast<int>(std::max_element(pr.power.begin(), pr.power.end()) - pr.power.begin()) - pr.A);
    return out;
  };
  Profile pr = measure(A, B);
  std::vector<int>& lags = ce.lags;
  lags = kept(pr);
  // The probe repeats itself (a period shorter than the probe): a path
  // outside the window then shows inside it, a period away. When the kept
  // taps lie closer together on the period's circle than in the window (a
  // path before the window seen a period later), the taps are placed in
  // their closest arrangement around the strongest, the window is read
  // again there, and kept when it explains the probes better.
  const int period = probePeriod(milstd.probeFrame);
  if (period > 0 && period == probePeriod(milstd.probeShiftFrame) && lags.size() > 1) {
    std::vector<int> res;
    for (int l : lags) res.push_back(((l % period) + period) % period);
    std::sort(res.begin(), res.end());
    res.erase(std::unique(res.begin(), res.end()), res.end());
    int gap = res.front() + period - res.back(), from = res.front();
    for (std::size_t i = 1; i < res.size(); ++i)
      if (res[i] - res[i - 1] > gap) {
        gap = res[i] - res[i - 1];
        from = res[i];
      }
    if (lags.back() - lags.front() > period - gap + kPre + kPost) {
      const int anchor = static_cast<int>(std::max_element(pr.power.begin(), pr.power.end()) - pr.power.begin()) - pr.A;
      const int oa = ((anchor - from) % period + period) % period;
      int lo = anchor, hi = anchor;
      for (int l : lags) {
        const int placed = anchor + ((l - from) % period + period) % period - oa;
        lo = std::min(lo, placed);
        hi = std::max(hi, placed);
      }
      const int a2 = std::max(0, -lo) + kPre, b2 = std::max(0, hi) + kPost;
      if (a2 + b2 + 1 <= kMaxSpan && Q - a2 - b2 > a2 + b2 + 1) {
        Profile again = measure(a2, b2);
        if (again.noise0 < pr.noise0) {
          pr = std::move(again);
          lags = kept(pr);
        }
      }
    }
  }
  // From here on the window is just wide enough for the kept taps: the
  // probes then give the most observations for them.
  A = std::max(0, -lags.front());
  B = std::max(0, lags.back());
  const int Nw = Q - A - B;
  Eigen::VectorXcd yw(Nw);

  // The kept taps again, alone: fewer unknowns, less noise.
  const auto plainSP = probeLs(milstd.probeFrame, A, B, lags);
  const auto shiftedSP = FrameLayout::shiftedProbeCount(nBlocks) > 0 ? probeLs(milstd.probeShiftFrame, A, B, lags) : plainSP;
  const ProbeLs& plainS = *plainSP;
  const ProbeLs& shiftedS = *shiftedSP;
  const int Ks = static_cast<int>(lags.size());
  ChannelTrack& track = ce.track;
  track.taps = Ks;
  double err = 0;
  int64_t dof = 0;
  for (int64_t k = 0; k <= nBlocks; ++k) {
    if (!probes.valid(k)) continue;
    const ProbeLs& ls = FrameLayout::probeShifted(k) ? shiftedS : plainS;
    for (int i = 0; i < Nw; ++i) yw(i) = st.y(windowStart(k) + i);
    const Eigen::VectorXcd h = ls.G * yw;
    err += (yw - ls.S * h).squaredNorm();
    dof += Nw - Ks;
    track.t.push_back(static_cast<double>(windowStart(k)) + (Nw - 1) / 2.0);
    for (int i = 0; i < Ks; ++i) track.h.push_back(h(i));
  }
  ce.sigma2 = std::max(dof > 0 ? err / static_cast<double>(dof) : kFloor, kFloor);
  if (track.t.empty()) {  // no probe inside rx: nothing to equalise with
    track.t.push_back(0);
    for (int i = 0; i < Ks; ++i) track.h.push_back(0);
  }
  ce.A = A;
  ce.B = B;
  ce.Nw = Nw;
  return ce;
}

FrameWindow slideWindow(SymbolStream& st, const Milstd& milstd, const FrameLayout& lay, int64_t nBlocks,
                        const FrameWindow& win, int64_t available) {
  const int Q = static_cast<int>(lay.probeLength);
  const int span = win.A + win.B;
  const ProbeSpan probes{lay, available};
  const bool shifted = FrameLayout::shiftedProbeCount(nBlocks) > 0;
  auto residual = [&](int a) {
    const int b = span - a, nw = Q - span;
    std::vector<int> all(static_cast<std::size_t>(span + 1));
    for (int i = 0; i <= span; ++i) all[static_cast<std::size_t>(i)] = i - a;
    // Kept apart from the other calls' operators (which they would push out):
    // the windows tried repeat from frame to frame over a sweep.
    static ProbeLsCache tried{{}, {}, 48};
    const std::shared_ptr<const ProbeLs> plainP = probeLs(milstd.probeFrame, a, b, all, tried);
    const std::shared_ptr<const ProbeLs> shiftedP =
        shifted ? probeLs(milstd.probeShiftFrame, a, b, all, tried) : std::make_shared<const ProbeLs>();
    const ProbeLs& plain = *plainP;
    const ProbeLs& shiftedLs = *shiftedP;
    Eigen::VectorXcd y(nw);
    double e = 0;
    for (int64_t j = 0; j <= nBlocks; ++j) {
      if (!probes.valid(j)) continue;
      const ProbeLs& ls = FrameLayout::probeShifted(j) ? shiftedLs : plain;
      for (int i = 0; i < nw; ++i) y(i) = st.y(lay.probeStart(j) + b + i);
      e += (y - ls.S * (ls.G * y)).squaredNorm();
    }
    return e;
  };
  FrameWindow out = win;
  if (span + 1 > kMaxSpan || Q - span <= span + 1) return out;
  const double first = residual(win.A);
  double best = first;
  for (int a = 0; a <= span; a += kSlideStep) {
    if (a == win.A) continue;
    const double e = residual(a);
    if (e < best) {
      best = e;
      out.A = a;
      out.B = span - a;
    }
  }
  // Windows that hold every path leave the same noise: only a placement
  // that explains much more of the probes is another hypothesis.
  if (!(best < kSlideGain * first)) return win;
  return out;
}

ProbeSnapshots probeSnapshots(SymbolStream& st, const Milstd& milstd, const FrameLayout& lay, int64_t nBlocks, int A,
                              int B, int64_t available) {
  ProbeSnapshots ps;
  const int Q = static_cast<int>(lay.probeLength);
  const int K = A + B + 1;
  const int Nw = Q - A - B;
  ps.K = K;
  const ProbeSpan probes{lay, available};
  std::vector<int> allLags(static_cast<std::size_t>(K));
  for (int i = 0; i < K; ++i) allLags[static_cast<std::size_t>(i)] = i - A;
  const auto plainP = probeLs(milstd.probeFrame, A, B, allLags);
  const auto shiftedP = FrameLayout::shiftedProbeCount(nBlocks) > 0 ? probeLs(milstd.probeShiftFrame, A, B, allLags) : plainP;
  Eigen::VectorXcd yw(Nw);
  for (int64_t k = 0; k <= nBlocks; ++k) {
    if (!probes.valid(k)) continue;
    const ProbeLs& ls = FrameLayout::probeShifted(k) ? *shiftedP : *plainP;
    const int64_t w0 = lay.probeStart(k) + B;
    for (int i = 0; i < Nw; ++i) yw(i) = st.y(w0 + i);
    const Eigen::VectorXcd h = ls.G * yw;
    ps.probe.push_back(k);
    ps.t.push_back(static_cast<double>(w0) + (Nw - 1) / 2.0);
    for (int i = 0; i < K; ++i) ps.h.push_back(h(i));
  }
  return ps;
}

ChannelEstimate genieChannel(SymbolStream& st, const VarReceiver& vr, const VarShapping& vs, const FrameLayout& lay,
                             int64_t nBlocks, int64_t start, int A, int B, int64_t available, double channelRate) {
  ChannelEstimate ce;
  ce.A = A;
  ce.B = B;
  ce.Nw = static_cast<int>(lay.probeLength) - A - B;
  const int K = A + B + 1;
  const int64_t L = static_cast<int64_t>(vs.oversamplingFactor);
  const int64_t D = static_cast<int64_t>(vs.pulseDelay);
  const int64_t nSym = lay.streamLength(nBlocks);
  const ProbeSpan probes{lay, available};
  auto windowStart = [&](int64_t k) { return lay.probeStart(k) + B; };

  // Snapshots of the true channel on the symbol grid from the path gains.
  const DynArray<cdouble>& taps = vr.taps;
  const int P = taps.cols();
  const int64_t nIn = taps.rows();
  const DynArray<double> rrc = rrc_fir(vs.rolloffFactor, vs.pulseDelay, vs.oversamplingFactor);
  const int64_t half = D * L;
  // The pulse through both filters: the filter's autocorrelation at whole
  // samples, the raised cosine between them.
  auto pulse = [&](double t) {
    const double r = std::round(t);
    if (std::abs(t - r) < 1e-9) {
      const int64_t lag = static_cast<int64_t>(std::abs(r));
      double acc = 0;
      for (int64_t i = 0; i + lag <= 2 * half; ++i) acc += rrc[static_cast<int32_t>(i)] * rrc[static_cast<int32_t>(i + lag)];
      return acc;
    }
    return std::abs(t) > 2.0 * static_cast<double>(half) ? 0.0 : raisedCosine(t / static_cast<double>(L), vs.rolloffFactor);
  };
  std::vector<double> dsamp(static_cast<std::size_t>(P));
  for (int p = 0; p < P; ++p) dsamp[static_cast<std::size_t>(p)] = vr.delays[p] * channelRate * static_cast<double>(L);
  const double base = static_cast<double>(start - 1 - 2 * D * L);
  std::vector<double> g(static_cast<std::size_t>(K * P));
  for (int i = 0; i < K; ++i)
    for (int p = 0; p < P; ++p)
      g[static_cast<std::size_t>(i * P + p)] = pulse(base + static_cast<double>((i - A) * L) - dsamp[static_cast<std::size_t>(p)]);
  ChannelTrack full;
  full.taps = K;
  std::vector<double> profile(static_cast<std::size_t>(K), 0.0);
  for (int64_t n = 0; n < nSym + kGenieNodeSpacing; n += kGenieNodeSpacing) {
    full.t.push_back(static_cast<double>(n));
    for (int i = 0; i < K; ++i) {
      const int64_t idx = std::clamp<int64_t>(D * L + (n - (i - A)) * L, 0, nIn - 1);
      cdouble h = 0;
      for (int p = 0; p < P; ++p) h += taps(static_cast<int32_t>(idx), p) * g[static_cast<std::size_t>(i * P + p)];
      full.h.push_back(h);
      profile[static_cast<std::size_t>(i)] += std::norm(h);
    }
  }
  std::vector<int>& lags = ce.lags;
  const double top = *std::max_element(profile.begin(), profile.end());
  for (int i = 0; i < K; ++i)
    if (profile[static_cast<std::size_t>(i)] >= top * 1e-4) lags.push_back(i - A);  // -40 dB: what is left is far below any noise simulated
  if (lags.empty()) lags.push_back(0);
  ChannelTrack& track = ce.track;
  track.taps = static_cast<int>(lags.size());
  track.t = full.t;
  for (std::size_t j = 0; j < full.t.size(); ++j)
    for (int l : lags) track.h.push_back(full.h[j * static_cast<std::size_t>(K) + static_cast<std::size_t>(l + A)]);
  // Noise measured on the probes against the true channel.
  double err = 0;
  int64_t dof = 0;
  std::vector<cdouble> hn(lags.size());
  for (int64_t k = 0; k <= nBlocks; ++k) {
    if (!probes.valid(k)) continue;
    for (int64_t n = windowStart(k); n < windowStart(k) + ce.Nw; ++n) {
      track.at(static_cast<double>(n), hn.data());
      cdouble e = st.y(n);
      for (std::size_t j = 0; j < lags.size(); ++j) e -= hn[j] * st.s(n - lags[j]);
      err += std::norm(e);
      ++dof;
    }
  }
  ce.sigma2 = std::max(dof > 0 ? err / static_cast<double>(dof) : kFloor, kFloor);
  return ce;
}

}  // namespace hfw::receiver
