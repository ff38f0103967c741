#include "receiver/equalize.h"

#include <fftw3.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "params/frame_layout.h"
#include "receiver/alphabet.h"
#include "receiver/receiver_errors.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "shaping/rrc_fir.h"


namespace hfw {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kPre = 6;               // taps kept before the earliest path: the pulse's precursors
constexpr int kPost = 6;              // and after the latest
constexpr int kMaxSpan = 128;         // channel window, symbols (the probe must see it whole)
constexpr int kReach = 48;            // the probes look this far either side of the preamble's strongest tap
constexpr int64_t kMargin = 512;      // zero symbols kept either side of the stream
constexpr int64_t kSearch = 120;      // preamble search either side of the coarse start, symbols
constexpr int64_t kPreambleUsed = 1024;
constexpr double kLockLevel = 0.03;   // peak |correlation|^2 over signal power: noise alone stays near 1/1024
constexpr int kGenieNodeSpacing = 16; // symbols between the genie's channel snapshots
constexpr double kFloor = 1e-10;      // smallest noise variance used (a noiseless signal)
constexpr double kStillChannel = 0.02; // relative change across a block below which it is one segment
constexpr int kMaxSegments = 4;
constexpr double kFeedbackLimit = 0.5; // a block's estimates feed the next pass when their noise is below this
constexpr double kTrackLimit = 0.2;    // and its decisions update the channel below this
constexpr double kSettled = 0.03;      // a block whose symbol means moved by less than this part of its noise in a pass is done
constexpr double kPriorTrackLimit = 0.5; // outside priors update it where their mean variance is below this
constexpr int kPriorRounds = 2;          // corrections of the track from outside priors

const char* const kFn = "hfwEqualize";

// ---- FFT plans (plan creation is not thread-safe in FFTW; execution is) -------
std::mutex& fftwMutex() {
  static std::mutex m;
  return m;
}

// Plans depend only on the size; they are made once per size and shared
// (FFTW_ESTIMATE plans are deterministic, so results do not depend on which
// call made them). Buffers from fftw_alloc_complex share the alignment the
// plans were made with.
struct Plans {
  fftw_plan fwd, bwd;
};

// The plans of the sizes met so far, destroyed when the program ends.
struct PlanCache {
  std::vector<std::pair<int, Plans>> plans;
  void clear() {
    for (auto& e : plans) {
      fftw_destroy_plan(e.second.fwd);
      fftw_destroy_plan(e.second.bwd);
    }
    plans.clear();
  }
  ~PlanCache() {
    std::lock_guard<std::mutex> g(fftwMutex());
    clear();
  }
};

Plans plansFor(int n) {
  std::mutex& mu = fftwMutex();  // made before the cache, so that it outlives it
  static PlanCache cache;
  std::lock_guard<std::mutex> g(mu);
  for (const auto& e : cache.plans)
    if (e.first == n) return e.second;
  fftw_complex* tmp = fftw_alloc_complex(static_cast<std::size_t>(n));
  if (tmp == nullptr) raiseCheckError("hfw:runtime:outOfMemory", "hfwEqualize: out of memory for the FFT plans.");
  const Plans p{fftw_plan_dft_1d(n, tmp, tmp, FFTW_FORWARD, FFTW_ESTIMATE),
                fftw_plan_dft_1d(n, tmp, tmp, FFTW_BACKWARD, FFTW_ESTIMATE)};
  fftw_free(tmp);
  // Kept until the program ends: another thread may be running a plan, and a
  // process meets only a few sizes.
  cache.plans.emplace_back(n, p);
  return p;
}

class Fft {
 public:
  explicit Fft(int n) : n_(n) {
    a_ = fftw_alloc_complex(static_cast<std::size_t>(n));
    b_ = fftw_alloc_complex(static_cast<std::size_t>(n));
    if (a_ == nullptr || b_ == nullptr) {
      fftw_free(a_);
      fftw_free(b_);
      raiseCheckError("hfw:runtime:outOfMemory", "hfwEqualize: out of memory for the FFT buffers.");
    }
    try {
      plans_ = plansFor(n);
    } catch (...) {
      fftw_free(a_);
      fftw_free(b_);
      throw;
    }
  }
  ~Fft() {
    fftw_free(a_);
    fftw_free(b_);
  }
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
  cdouble* a() { return reinterpret_cast<cdouble*>(a_); }
  cdouble* b() { return reinterpret_cast<cdouble*>(b_); }
  void forwardA() { fftw_execute_dft(plans_.fwd, a_, a_); }
  void forwardB() { fftw_execute_dft(plans_.fwd, b_, b_); }
  void backwardA() { fftw_execute_dft(plans_.bwd, a_, a_); }
  int size() const { return n_; }

 private:
  int n_;
  fftw_complex* a_ = nullptr;
  fftw_complex* b_ = nullptr;
  Plans plans_{};
};

// ---- the channel over time: snapshots, linearly interpolated --------------------
struct Track {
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

// Raised-cosine pulse at t symbol periods.
double raisedCosine(double t, double beta) {
  if (t == 0) return 1.0;
  const double x = kPi * t;
  const double sinc = std::sin(x) / x;
  const double d = 2.0 * beta * t;
  if (std::abs(std::abs(d) - 1.0) < 1e-9) return (kPi / 4) * std::sin(kPi / (2 * beta)) / (kPi / (2 * beta));
  return sinc * std::cos(beta * x) / (1.0 - d * d);
}

// tanh through one exponential (a soft symbol needs no more than that).
inline double fastTanh(double x) {
  // Beyond 19, exp(-2|x|) < 2^-54 and the quotient below rounds to 1 exactly.
  if (std::abs(x) > 19) return x < 0 ? -1.0 : 1.0;
  const double t = std::exp(-2.0 * std::abs(x));
  const double r = (1.0 - t) / (1.0 + t);
  return x < 0 ? -r : r;
}

struct Checked {
  int64_t L = 0, D = 0;
  double beta = 0;
  FrameLayout lay;
  int64_t nBlocks = 0;
  std::optional<Constellation> alphabet;
  bool genie = false;
  int iterations = 2;
  double pruneDb = 30;
  double channelRate = 0;
};

void checkFiniteArray(const DynArray<cdouble>& a, const char* arg, const char* field) {
  for (int32_t i = 0; i < a.numel(); ++i)
    if (!std::isfinite(a[i].real()) || !std::isfinite(a[i].imag()))
      rxFail(kFn, arg, field, "finite values", "a non-finite value at element " + std::to_string(i + 1));
}

Checked checkArguments(const DynArray<cdouble>& rx, double frameStart, const Milstd& m, const VarShapping& vs,
                       const VarReceiver& vr) {
  Checked c;
  c.L = checkWholeCount(kFn, "varShapping", "oversamplingFactor", vs.oversamplingFactor, 1);
  c.D = checkWholeCount(kFn, "varShapping", "pulseDelay", vs.pulseDelay, 0);
  if (!(vs.rolloffFactor > 0 && vs.rolloffFactor <= 1))
    rxFail(kFn, "varShapping", "rolloffFactor", "a number above 0 and at most 1", numberText(vs.rolloffFactor));
  c.beta = vs.rolloffFactor;

  checkBitsToSym(kFn, m);
  const int64_t data = checkWholeCount(kFn, "milstd", "dataLength", m.dataLength, 1);
  const int64_t probe = checkWholeCount(kFn, "milstd", "probeLength", m.probeLength, 2 * kMaxSpan + 16);
  const int64_t pre = checkWholeCount(kFn, "milstd", "preambleLength", m.preambleLength, 64);
  if (data + probe > (int64_t{1} << 22))
    rxFail(kFn, "milstd", "dataLength", "dataLength + probeLength of at most 4194304",
           std::to_string(data + probe));
  c.alphabet.emplace(receiverAlphabet(kFn, m, data, false));
  if (m.preambleFrame.numel() != pre)
    rxFail(kFn, "milstd", "preambleFrame", "preambleLength (" + std::to_string(pre) + ") symbols",
           std::to_string(m.preambleFrame.numel()) + " symbols");
  if (m.probeFrame.numel() != probe)
    rxFail(kFn, "milstd", "probeFrame", "probeLength (" + std::to_string(probe) + ") symbols",
           std::to_string(m.probeFrame.numel()) + " symbols");
  if (m.probeShiftFrame.numel() != probe)
    rxFail(kFn, "milstd", "probeShiftFrame", "probeLength (" + std::to_string(probe) + ") symbols",
           std::to_string(m.probeShiftFrame.numel()) + " symbols");
  checkFiniteArray(m.preambleFrame, "milstd", "preambleFrame");
  checkFiniteArray(m.probeFrame, "milstd", "probeFrame");
  checkFiniteArray(m.probeShiftFrame, "milstd", "probeShiftFrame");
  c.lay = FrameLayout{pre, probe, data};

  const int64_t n = rx.numel();
  if (!(frameStart >= 1 && frameStart <= static_cast<double>(n) && std::floor(frameStart) == frameStart))
    rxFail(kFn, "frameStart", nullptr, "a whole number from 1 to numel(rx) = " + std::to_string(n),
           numberText(frameStart));
  // As many symbols as symbol timing would return, and the whole blocks among them.
  const int64_t edge = 4 * c.D * c.L;
  const int64_t symbols = n >= edge + 1 ? (n - edge - 1) / c.L + 1 : 0;
  c.nBlocks = c.lay.completeBlocks(symbols);
  if (c.nBlocks == 0)
    rxFail(kFn, "rx", nullptr,
           "at least one whole data block: " + std::to_string(edge + 1 + (c.lay.streamLength(1) - 1) * c.L) + " samples",
           std::to_string(n) + " samples");

  if (vr.mode == "coherent") c.genie = false;
  else if (vr.mode == "genie") c.genie = true;
  else rxFail(kFn, "varReceiver", "mode", "'coherent' or 'genie'", "'" + vr.mode + "'");
  if (!(vr.iterations >= 0 && vr.iterations <= 10 && std::floor(vr.iterations) == vr.iterations))
    rxFail(kFn, "varReceiver", "iterations", "a whole number from 0 to 10", numberText(vr.iterations));
  c.iterations = static_cast<int>(vr.iterations);
  if (!(vr.pruneDb > 0 && vr.pruneDb <= 100))
    rxFail(kFn, "varReceiver", "pruneDb", "a number above 0 and at most 100", numberText(vr.pruneDb));
  c.pruneDb = vr.pruneDb;
  if (!(vr.channelSymbolRate >= 0 && std::isfinite(vr.channelSymbolRate)))
    rxFail(kFn, "varReceiver", "channelSymbolRate", "a non-negative number (0: milstd.symbolRate)",
           numberText(vr.channelSymbolRate));
  c.channelRate = vr.channelSymbolRate > 0 ? vr.channelSymbolRate : m.symbolRate;
  if (c.genie) {
    if (vr.taps.numel() == 0)
      rxFail(kFn, "varReceiver", "taps", "the channel's path gains (n-by-P) in genie mode", "nothing");
    if (vr.delays.numel() != vr.taps.cols())
      rxFail(kFn, "varReceiver", "delays", "one delay per column of taps (" + std::to_string(vr.taps.cols()) + ")",
             std::to_string(vr.delays.numel()) + " values");
    checkFiniteArray(vr.taps, "varReceiver", "taps");
    for (int32_t i = 0; i < vr.delays.numel(); ++i)
      if (!(vr.delays[i] >= 0 && vr.delays[i] < 1))
        rxFail(kFn, "varReceiver", "delays", "delays in seconds from 0 up to 1", numberText(vr.delays[i]));
    if (!(c.channelRate > 0 && std::isfinite(c.channelRate)))
      rxFail(kFn, "milstd", "symbolRate", "a positive rate for the genie's delays", numberText(c.channelRate));
    for (int32_t i = 0; i < vr.delays.numel(); ++i)
      if (vr.delays[i] * c.channelRate * static_cast<double>(c.L) > static_cast<double>(n))
        rxFail(kFn, "varReceiver", "delays", "delays within rx at channelSymbolRate (" + numberText(c.channelRate) + ")",
               numberText(vr.delays[i]) + " s");
  }
  // Outside priors: one mean and one variance per data symbol of the frame, or none.
  const int32_t np = vr.priorMean.numel();
  const double want = static_cast<double>(c.nBlocks) * static_cast<double>(c.lay.dataLength);
  if (np != 0 && static_cast<double>(np) != want)
    rxFail(kFn, "varReceiver", "priorMean", "none or one mean per data symbol of the frame (" + numberText(want) + ")",
           std::to_string(np) + " values");
  if (vr.priorVar.numel() != np)
    rxFail(kFn, "varReceiver", "priorVar", "one variance per value of priorMean (" + std::to_string(np) + ")",
           std::to_string(vr.priorVar.numel()) + " values");
  checkFiniteArray(vr.priorMean, "varReceiver", "priorMean");
  for (int32_t i = 0; i < np; ++i)
    if (!(vr.priorVar[i] >= 0 && vr.priorVar[i] <= 1))
      rxFail(kFn, "varReceiver", "priorVar", "variances from 0 to 1 (unit-energy symbols)",
             numberText(vr.priorVar[i]) + " at element " + std::to_string(i + 1));
  return c;
}

// Least-squares operator of a probe: for the window of observations that see
// probe symbols only, G = (S^H S)^-1 S^H over the given lags, and the diagonal
// of (S^H S)^-1 (a tap estimate's noise variance over the noise variance).
struct ProbeLs {
  Eigen::MatrixXcd S;  // observations by lags
  Eigen::MatrixXcd G;  // lags by observations
  Eigen::VectorXd floor;
};

ProbeLs solveProbeLs(const DynArray<cdouble>& probe, int A, int B, const std::vector<int>& lags);

// The operators depend only on the probe, the window and the lags, which stay
// the same over a sweep: kept for the calls that follow.
std::shared_ptr<const ProbeLs> probeLs(const DynArray<cdouble>& probe, int A, int B, const std::vector<int>& lags) {
  struct Entry {
    std::vector<cdouble> probe;
    int A, B;
    std::vector<int> lags;
    std::shared_ptr<const ProbeLs> ls;
  };
  static std::mutex m;
  static std::vector<Entry> cache;
  const std::vector<cdouble> key(probe.begin(), probe.end());
  {
    std::lock_guard<std::mutex> g(m);
    for (const Entry& e : cache)
      if (e.A == A && e.B == B && e.lags == lags && e.probe == key) return e.ls;
  }
  auto ls = std::make_shared<const ProbeLs>(solveProbeLs(probe, A, B, lags));
  std::lock_guard<std::mutex> g(m);
  if (cache.size() >= 32) cache.erase(cache.begin());
  cache.push_back(Entry{key, A, B, lags, ls});
  return ls;
}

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

}  // namespace

EqualizeOut hfwEqualize(const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
                        const VarShapping& varShapping, const VarReceiver& varReceiver) {
  HFW_CALL("hfwEqualize");
  const Checked c = checkArguments(rx, frameStart, milstd, varShapping, varReceiver);
  const FrameLayout& lay = c.lay;
  const int64_t L = c.L, D = c.D;
  const int64_t nrx = rx.numel();
  const int64_t nSym = lay.streamLength(c.nBlocks);
  const int64_t dataLen = lay.dataLength;
  const int Q = static_cast<int>(lay.probeLength);
  const int N = static_cast<int>(dataLen + Q);

  EqualizeOut res;
  const int32_t nOut = sizeMul(c.nBlocks, dataLen, HFW_SITE("out"));
  res.out = DynArray<cdouble>::column(nOut);
  res.noiseVar = DynArray<double>::column(nOut);

  // ---- acquisition: where the preamble sits, and which taps the channel has ------
  int A = kPre, B = kPost;
  int64_t start = static_cast<int64_t>(frameStart);
  if (c.genie) {
    double dmin = std::numeric_limits<double>::infinity(), dmax = 0;
    for (int32_t p = 0; p < varReceiver.delays.numel(); ++p) {
      const double d = varReceiver.delays[p] * c.channelRate * static_cast<double>(L);
      dmin = std::min(dmin, d);
      dmax = std::max(dmax, d);
    }
    start = 1 + 2 * D * L + static_cast<int64_t>(std::llround(dmin));
    B = static_cast<int>(std::min<double>(kMaxSpan - A, std::ceil((dmax - dmin) / static_cast<double>(L)) + kPost));
    res.locked = 1;
  } else {
    const int64_t Np = std::min<int64_t>(lay.preambleLength, kPreambleUsed);
    const int64_t lo = std::max<int64_t>(1, start - kSearch * L);
    const int64_t hi = std::min<int64_t>(start + kSearch * L, nrx - (Np - 1) * L);
    std::vector<double> power;
    double peak = 0, energy = 0;
    if (hi >= lo) {
      power.resize(static_cast<std::size_t>(hi - lo + 1));
      const cdouble* pre = milstd.preambleFrame.data();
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
    res.locked = (energy > 0 && peak / energy >= kLockLevel) ? 1 : 0;
    // The sampling phase that gathers the most energy on symbol-spaced taps,
    // and the earliest and latest taps on it within 15 dB of the strongest and
    // clear of the correlation's noise.
    int64_t first = -1, lastTap = -1, strongest = -1;
    if (res.locked) {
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
      if (first < 0) res.locked = 0;
    }
    if (!res.locked) {
      for (int32_t i = 0; i < nOut; ++i) res.noiseVar[i] = std::numeric_limits<double>::infinity();
      res.start = frameStart;
      res.tapDelays = DynArray<double>::column(0);
      res.channel = DynArray<cdouble>::matrix(0, static_cast<int32_t>(c.nBlocks + 1));
      res.noiseEstimate = std::numeric_limits<double>::quiet_NaN();
      res.mer = std::numeric_limits<double>::quiet_NaN();
      return res;
    }
    // The preamble is one short look at the channel: a path in a fade while it
    // is sent is missing from it, and the correlation's sidelobes can stand in
    // for a path. The window the probes search is therefore wider than what
    // the preamble shows: kReach symbols either side of its strongest tap,
    // shortened (evenly) to kMaxSpan if need be. The probes then decide.
    start = first;
    const int lastLag = static_cast<int>(std::min<int64_t>(kMaxSpan - A - 1, (lastTap - first) / L));
    const int peakLag = static_cast<int>((strongest - first) / L);
    B = std::min(kMaxSpan - A - 1, lastLag + kPost);
    int wideA = std::max(A, kReach - peakLag), wideB = std::max(B, peakLag + kReach);
    while (wideA + wideB + 1 > kMaxSpan) {
      if (wideA - A >= wideB - B) --wideA;
      else --wideB;
    }
    A = wideA;
    B = wideB;
  }

  // ---- the stream on the symbol grid ---------------------------------------------
  const int64_t span = nSym + 2 * kMargin;
  // Working arrays are kept by the thread between calls: a sweep then reuses
  // memory that is already mapped instead of faulting in fresh pages.
  static thread_local std::vector<cdouble> y, s;
  static thread_local std::vector<double> v;  // variance of each symbol about S
  y.assign(static_cast<std::size_t>(span), cdouble(0));
  s.assign(static_cast<std::size_t>(span), cdouble(0));
  v.assign(static_cast<std::size_t>(span), 0.0);
  auto V = [&](int64_t n) -> double& { return v[static_cast<std::size_t>(n + kMargin)]; };
  auto Y = [&](int64_t n) -> cdouble& { return y[static_cast<std::size_t>(n + kMargin)]; };
  auto S = [&](int64_t n) -> cdouble& { return s[static_cast<std::size_t>(n + kMargin)]; };
  int64_t available = 0;  // stream symbols that lie inside rx
  for (int64_t n = -kMargin; n < nSym + kMargin; ++n) {
    const int64_t idx = start - 1 + n * L;
    if (idx >= 0 && idx < nrx) {
      Y(n) = rx[static_cast<int32_t>(idx)];
      if (n >= 0) available = n + 1;
    }
  }
  std::copy(milstd.preambleFrame.begin(), milstd.preambleFrame.end(), &S(0));
  for (int64_t k = 0; k <= c.nBlocks; ++k) {
    const DynArray<cdouble>& probe = FrameLayout::probeShifted(k) ? milstd.probeShiftFrame : milstd.probeFrame;
    std::copy(probe.begin(), probe.end(), &S(lay.probeStart(k)));
  }

  for (int64_t k = 1; k <= c.nBlocks; ++k)
    std::fill(&V(lay.dataStart(k)), &V(lay.dataStart(k)) + dataLen, c.alphabet->energy());

  // ---- channel estimates -----------------------------------------------------------
  const int K = A + B + 1;
  int Nw = Q - A - B;
  std::vector<int> lags;
  Track track;
  double sigma2 = 0;
  auto probeValid = [&](int64_t k) { return lay.probeStart(k) + Q <= available; };
  auto windowStart = [&](int64_t k) { return lay.probeStart(k) + B; };

  std::vector<int> allLags(static_cast<std::size_t>(K));
  for (int i = 0; i < K; ++i) allLags[static_cast<std::size_t>(i)] = i - A;

  if (c.genie) {
    // Snapshots of the true channel on the symbol grid from the path gains.
    const DynArray<cdouble>& taps = varReceiver.taps;
    const int P = taps.cols();
    const int64_t nIn = taps.rows();
    const DynArray<double> rrc = rrc_fir(varShapping.rolloffFactor, varShapping.pulseDelay, varShapping.oversamplingFactor);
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
      return std::abs(t) > 2.0 * static_cast<double>(half) ? 0.0 : raisedCosine(t / static_cast<double>(L), c.beta);
    };
    std::vector<double> dsamp(static_cast<std::size_t>(P));
    for (int p = 0; p < P; ++p) dsamp[static_cast<std::size_t>(p)] = varReceiver.delays[p] * c.channelRate * static_cast<double>(L);
    const double base = static_cast<double>(start - 1 - 2 * D * L);
    std::vector<double> g(static_cast<std::size_t>(K * P));
    for (int i = 0; i < K; ++i)
      for (int p = 0; p < P; ++p)
        g[static_cast<std::size_t>(i * P + p)] = pulse(base + static_cast<double>((i - A) * L) - dsamp[static_cast<std::size_t>(p)]);
    Track full;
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
    const double top = *std::max_element(profile.begin(), profile.end());
    for (int i = 0; i < K; ++i)
      if (profile[static_cast<std::size_t>(i)] >= top * 1e-4) lags.push_back(i - A);  // -40 dB: what is left is far below any noise simulated
    if (lags.empty()) lags.push_back(0);
    track.taps = static_cast<int>(lags.size());
    track.t = full.t;
    for (std::size_t j = 0; j < full.t.size(); ++j)
      for (int l : lags) track.h.push_back(full.h[j * static_cast<std::size_t>(K) + static_cast<std::size_t>(l + A)]);
    // Noise measured on the probes against the true channel.
    double err = 0;
    int64_t dof = 0;
    std::vector<cdouble> hn(lags.size());
    for (int64_t k = 0; k <= c.nBlocks; ++k) {
      if (!probeValid(k)) continue;
      for (int64_t n = windowStart(k); n < windowStart(k) + Nw; ++n) {
        track.at(static_cast<double>(n), hn.data());
        cdouble e = Y(n);
        for (std::size_t j = 0; j < lags.size(); ++j) e -= hn[j] * S(n - lags[j]);
        err += std::norm(e);
        ++dof;
      }
    }
    sigma2 = dof > 0 ? err / static_cast<double>(dof) : kFloor;
  } else {
    // Every tap of the window from every probe, then the taps that matter.
    const auto plainP = probeLs(milstd.probeFrame, A, B, allLags);
    const auto shiftedP = FrameLayout::shiftedProbeCount(c.nBlocks) > 0 ? probeLs(milstd.probeShiftFrame, A, B, allLags) : plainP;
    const ProbeLs& plain = *plainP;
    const ProbeLs& shifted = *shiftedP;
    std::vector<double> profile(static_cast<std::size_t>(K), 0.0);
    double err = 0;
    int64_t dof = 0, used = 0;
    Eigen::VectorXcd yw(Nw);
    for (int64_t k = 0; k <= c.nBlocks; ++k) {
      if (!probeValid(k)) continue;
      const ProbeLs& ls = FrameLayout::probeShifted(k) ? shifted : plain;
      for (int i = 0; i < Nw; ++i) yw(i) = Y(windowStart(k) + i);
      const Eigen::VectorXcd h = ls.G * yw;
      err += (yw - ls.S * h).squaredNorm();
      dof += Nw - K;
      ++used;
      for (int i = 0; i < K; ++i) profile[static_cast<std::size_t>(i)] += std::norm(h(i));
    }
    const double noise0 = dof > 0 ? err / static_cast<double>(dof) : kFloor;
    double top = 0;
    for (double& p : profile) {
      p /= static_cast<double>(std::max<int64_t>(used, 1));
      top = std::max(top, p);
    }
    const double rel = std::pow(10.0, -c.pruneDb / 10);
    // A tap of noise alone averages to noise0 * floor; over few probes its
    // average strays further, and the wide window offers many such taps.
    const double clear = std::max(4.0, 1.0 + 6.0 / std::sqrt(static_cast<double>(std::max<int64_t>(used, 1))));
    for (int i = 0; i < K; ++i) {
      const double p = profile[static_cast<std::size_t>(i)];
      if (p >= top * rel && p >= clear * noise0 * plain.floor(i)) lags.push_back(i - A);
    }
    if (lags.empty()) lags.push_back(static_cast<int>(std::max_element(profile.begin(), profile.end()) - profile.begin()) - A);
    // From here on the window is just wide enough for the kept taps: the
    // probes then give the most observations for them.
    A = std::max(0, -lags.front());
    B = std::max(0, lags.back());
    Nw = Q - A - B;
    yw.resize(Nw);

    // The kept taps again, alone: fewer unknowns, less noise.
    const auto plainSP = probeLs(milstd.probeFrame, A, B, lags);
    const auto shiftedSP = FrameLayout::shiftedProbeCount(c.nBlocks) > 0 ? probeLs(milstd.probeShiftFrame, A, B, lags) : plainSP;
    const ProbeLs& plainS = *plainSP;
    const ProbeLs& shiftedS = *shiftedSP;
    const int Ks = static_cast<int>(lags.size());
    track.taps = Ks;
    err = 0;
    dof = 0;
    for (int64_t k = 0; k <= c.nBlocks; ++k) {
      if (!probeValid(k)) continue;
      const ProbeLs& ls = FrameLayout::probeShifted(k) ? shiftedS : plainS;
      for (int i = 0; i < Nw; ++i) yw(i) = Y(windowStart(k) + i);
      const Eigen::VectorXcd h = ls.G * yw;
      err += (yw - ls.S * h).squaredNorm();
      dof += Nw - Ks;
      track.t.push_back(static_cast<double>(windowStart(k)) + (Nw - 1) / 2.0);
      for (int i = 0; i < Ks; ++i) track.h.push_back(h(i));
    }
    sigma2 = dof > 0 ? err / static_cast<double>(dof) : kFloor;
    if (track.t.empty()) {  // no probe inside rx: nothing to equalise with
      track.t.push_back(0);
      for (int i = 0; i < Ks; ++i) track.h.push_back(0);
    }
  }
  sigma2 = std::max(sigma2, kFloor);
  res.noiseEstimate = sigma2;
  const int Ks = track.taps;
  // Reported from the earliest kept tap (the search's window may open earlier).
  const int firstLag = *std::min_element(lags.begin(), lags.end());
  res.start = static_cast<double>(start + firstLag * L);
  res.tapDelays = DynArray<double>::column(Ks);
  for (int i = 0; i < Ks; ++i) res.tapDelays[i] = lags[static_cast<std::size_t>(i)] - firstLag;
  res.channel = DynArray<cdouble>::matrix(Ks, static_cast<int32_t>(c.nBlocks + 1));
  {
    std::vector<cdouble> h(static_cast<std::size_t>(Ks));
    for (int64_t k = 0; k <= c.nBlocks; ++k) {
      track.at(static_cast<double>(windowStart(k)) + (Nw - 1) / 2.0, h.data());
      for (int i = 0; i < Ks; ++i) res.channel(i, static_cast<int32_t>(k)) = h[static_cast<std::size_t>(i)];
    }
  }

  // ---- equalisation, block by block, with decision-directed passes ---------------
  const Constellation& decider = *c.alphabet;
  // Thresholds on a symbol's noise variance, set for the four phase points,
  // scale with the alphabet's squared minimum distance.
  const double feedbackLimit = kFeedbackLimit * decider.decisionScale();
  const double trackLimit = kTrackLimit * decider.decisionScale();
  Fft fft(N);
  std::vector<cdouble> hn(static_cast<std::size_t>(Ks)), hbar(static_cast<std::size_t>(Ks));
  std::vector<cdouble> hwin(static_cast<std::size_t>(N) * static_cast<std::size_t>(Ks));
  std::vector<cdouble> y0(static_cast<std::size_t>(N));
  std::vector<double> hsum2(static_cast<std::size_t>(Ks));
  std::vector<cdouble> num(static_cast<std::size_t>(Ks));
  std::vector<double> den(static_cast<std::size_t>(Ks));
  const std::vector<double> probeT = track.t;  // the probes' own snapshots (coherent mode)
  const std::vector<cdouble> probeH = track.h;
  const int64_t sub = std::min<int64_t>(Q, dataLen);  // decision-directed update window

  // Snapshots of the channel inside every block, on top of the probes': each
  // a least-squares correction of the track over `sub` symbols, from the
  // residual against the symbols' means; `usable` says which windows take part.
  auto ds0 = [&](int64_t k) { return lay.dataStart(k); };
  auto retrack = [&](auto usable) {
    Track next;
    next.taps = Ks;
    std::size_t pi = 0;
    auto pushProbesBefore = [&](double t) {
      while (pi < probeT.size() && probeT[pi] < t) {
        next.t.push_back(probeT[pi]);
        next.h.insert(next.h.end(), probeH.begin() + static_cast<std::ptrdiff_t>(pi * Ks),
                      probeH.begin() + static_cast<std::ptrdiff_t>((pi + 1) * Ks));
        ++pi;
      }
    };
    for (int64_t k = 1; k <= c.nBlocks; ++k) {
      const int64_t ds = lay.dataStart(k);
      for (int64_t a0 = ds; a0 < ds + dataLen; a0 += sub) {
        const int64_t a1 = std::min(a0 + sub, ds + dataLen);
        if (!usable(k, a0, a1)) continue;
        std::fill(num.begin(), num.end(), cdouble(0));
        std::fill(den.begin(), den.end(), 0.0);
        track.fill(static_cast<double>(a0), static_cast<int>(a1 - a0), hwin.data());
        const int* lag = lags.data();
        double* nm = reinterpret_cast<double*>(num.data());
        for (int64_t n = a0; n < a1; ++n) {
          const double* h = reinterpret_cast<const double*>(&hwin[static_cast<std::size_t>(n - a0) * Ks]);
          const double* sn = reinterpret_cast<const double*>(&S(n));
          double er = Y(n).real(), ei = Y(n).imag();
          for (int j = 0; j < Ks; ++j) {
            const double* x = sn - 2 * lag[j];
            er -= h[2 * j] * x[0] - h[2 * j + 1] * x[1];
            ei -= h[2 * j] * x[1] + h[2 * j + 1] * x[0];
          }
          for (int j = 0; j < Ks; ++j) {
            const double* x = sn - 2 * lag[j];
            nm[2 * j] += er * x[0] + ei * x[1];
            nm[2 * j + 1] += ei * x[0] - er * x[1];
            den[static_cast<std::size_t>(j)] += x[0] * x[0] + x[1] * x[1];
          }
        }
        const double tc = (static_cast<double>(a0) + static_cast<double>(a1 - 1)) / 2.0;
        track.at(tc, hn.data());
        pushProbesBefore(tc);
        next.t.push_back(tc);
        for (int j = 0; j < Ks; ++j) {
          const double d = den[static_cast<std::size_t>(j)];
          next.h.push_back(hn[static_cast<std::size_t>(j)] + (d > 0 ? num[static_cast<std::size_t>(j)] / d : cdouble(0)));
        }
      }
    }
    pushProbesBefore(std::numeric_limits<double>::infinity());
    track = std::move(next);
  };

  // Priors from outside (a decoder's soft symbols): the symbols' means and
  // variances replace the receiver's own decisions. The channel is estimated
  // again over the data blocks from the reliable ones, and each block is
  // equalised once against them; the output then depends on no symbol's own
  // prior (soft interference cancellation leaves the symbol out), as an
  // iterative receiver wants of what it hands back to the decoder.
  const bool priors = varReceiver.priorMean.numel() > 0;
  int passes = c.iterations;
  if (priors) {
    passes = 0;
    for (int64_t k = 1; k <= c.nBlocks; ++k)
      for (int64_t j = 0; j < dataLen; ++j) {
        const auto q = static_cast<int32_t>((k - 1) * dataLen + j);
        S(lay.dataStart(k) + j) = varReceiver.priorMean[q];
        V(lay.dataStart(k) + j) = varReceiver.priorVar[q];
      }
    if (!c.genie)
      for (int round = 0; round < kPriorRounds; ++round)
        retrack([&](int64_t, int64_t a0, int64_t a1) {
          double vs = 0;
          for (int64_t n = a0; n < a1; ++n) vs += V(n);
          return vs <= kPriorTrackLimit * static_cast<double>(a1 - a0);
        });
  }

  // A block is settled once a pass that already cancelled interference with
  // its symbol means moved them by far less than its noise: a further pass
  // would see nearly the same means and only a refined channel. It keeps its
  // estimates from then on.
  std::vector<char> settled(static_cast<std::size_t>(c.nBlocks + 1), 0);
  std::vector<cdouble> before(static_cast<std::size_t>(dataLen));

  for (int it = 0; it <= passes; ++it) {
    for (int64_t k = 1; k <= c.nBlocks; ++k) {
      if (settled[static_cast<std::size_t>(k)]) continue;
      const int64_t ds = lay.dataStart(k);
      const int64_t w0 = ds - A;
      // The channel over the window, its mean, and how much it changes.
      track.fill(static_cast<double>(w0), N, hwin.data());
      std::fill(hbar.begin(), hbar.end(), cdouble(0));
      std::fill(hsum2.begin(), hsum2.end(), 0.0);
      {
        double* hb = reinterpret_cast<double*>(hbar.data());
        for (int i = 0; i < N; ++i) {
          const double* h = reinterpret_cast<const double*>(&hwin[static_cast<std::size_t>(i) * Ks]);
          for (int j = 0; j < Ks; ++j) {
            hb[2 * j] += h[2 * j];
            hb[2 * j + 1] += h[2 * j + 1];
            hsum2[static_cast<std::size_t>(j)] += h[2 * j] * h[2 * j] + h[2 * j + 1] * h[2 * j + 1];
          }
        }
      }
      double change = 0, level = 0;
      for (int j = 0; j < Ks; ++j) {
        hbar[static_cast<std::size_t>(j)] /= N;
        change += std::norm(hwin[static_cast<std::size_t>(N - 1) * Ks + j] - hwin[static_cast<std::size_t>(j)]);
        level += std::norm(hbar[static_cast<std::size_t>(j)]);
      }
      // What the symbols' means (probe symbols known, data from the previous
      // pass) do not explain: the residual through the channel as it moves.
      // The data of the block reach only inside the window (the channel spans
      // less than a probe), so the residual's convolution is also circular.
      cdouble* a = fft.a();
      double vbar = 0;
      const int* lag = lags.data();
      for (int i = 0; i < N; ++i) {
        const int64_t n = w0 + i;
        const double* h = reinterpret_cast<const double*>(&hwin[static_cast<std::size_t>(i) * Ks]);
        const double* sn = reinterpret_cast<const double*>(&S(n));
        double re = Y(n).real(), im = Y(n).imag();
        for (int j = 0; j < Ks; ++j) {
          const double* x = sn - 2 * lag[j];
          re -= h[2 * j] * x[0] - h[2 * j + 1] * x[1];
          im -= h[2 * j] * x[1] + h[2 * j + 1] * x[0];
        }
        a[i] = cdouble(re, im);
        vbar += V(n);
      }
      vbar /= N;
      fft.forwardA();
      std::copy(a, a + N, y0.begin());
      cdouble* b = fft.b();

      // A channel that moves within the block while much of the data is
      // still unknown is equalised in segments, each over the whole window
      // with the channel frozen at the segment's middle; what the frozen
      // channel misses counts as noise.
      const double rel = level > 0 ? vbar * change / level : 0;
      const int G = rel < kStillChannel ? 1 : static_cast<int>(std::min<double>(kMaxSegments, 1 + std::floor(std::sqrt(rel / kStillChannel))));
      cdouble* out = res.out.data() + (k - 1) * dataLen;
      double* outVar = res.noiseVar.data() + (k - 1) * dataLen;
      for (int g = 0; g < G; ++g) {
        const int64_t j0 = dataLen * g / G, j1 = dataLen * (g + 1) / G;
        const cdouble* hs = G == 1 ? hbar.data() : &hwin[static_cast<std::size_t>(A + (j0 + j1) / 2) * Ks];
        // Sum over the window of |h_n - hs|^2, from the sums kept above.
        double miss = 0;
        for (int j = 0; j < Ks; ++j) {
          const cdouble sum = hbar[static_cast<std::size_t>(j)] * static_cast<double>(N);
          miss += hsum2[static_cast<std::size_t>(j)] - 2 * (std::conj(hs[j]) * sum).real() + N * std::norm(hs[j]);
        }
        const double s2 = sigma2 + vbar * std::max(miss, 0.0) / N;
        std::fill(b, b + N, cdouble(0));
        for (int j = 0; j < Ks; ++j) b[((lags[static_cast<std::size_t>(j)] % N) + N) % N] += hs[j];
        fft.forwardB();
        // Soft interference cancellation in the frequency domain: with vbar
        // the symbols' mean variance about their means, each symbol is
        // estimated from the residual without its own mean:
        // x = xm + IFFT(H* R / (vbar |H|^2 + s2)) / gamma, unbiased, of variance
        // 1/gamma - vbar. The first pass (no data means) is the linear MMSE
        // equaliser helped by the known probes.
        double gamma = 0;
        for (int f = 0; f < N; ++f) {
          const double g2 = std::norm(b[f]);
          const double w = 1.0 / (vbar * g2 + s2);
          a[f] = std::conj(b[f]) * y0[static_cast<std::size_t>(f)] * w;
          gamma += g2 * w;
        }
        gamma /= N;
        fft.backwardA();
        const double scale = 1.0 / (static_cast<double>(N) * gamma);
        const double nv = std::max(1.0 / gamma - vbar, kFloor);
        for (int64_t j = j0; j < j1; ++j) {
          out[j] = S(ds + j) + a[A + j] * scale;
          outVar[j] = nv;
        }
      }
    }
    if (it == passes) break;
    // The next pass's symbol means, from this pass's estimates. Below about
    // 3 dB (a noise variance above kFeedbackLimit) the estimates would mostly
    // feed their own noise back: such symbols are equalised linearly again,
    // and left out of the tracking.
    for (int64_t k = 1; k <= c.nBlocks; ++k) {
      if (settled[static_cast<std::size_t>(k)]) continue;
      const int64_t ds = lay.dataStart(k);
      const cdouble* out = res.out.data() + (k - 1) * dataLen;
      const double* outVar = res.noiseVar.data() + (k - 1) * dataLen;
      std::copy(&S(ds), &S(ds) + dataLen, before.begin());
      if (decider.phase() && decider.size() == 4) {
        // The four-point case of Decider::soft, written out for speed.
        constexpr double h = 0.7071067811865476;
        cdouble* sd = &S(ds);
        double* vd = &V(ds);
        for (int64_t j = 0; j < dataLen; ++j) {
          if (outVar[j] > feedbackLimit) {  // see below
            sd[j] = 0;
            vd[j] = 1;
            continue;
          }
          const double rr = decider.unscramble(j).real(), ri = decider.unscramble(j).imag();
          const double xr = out[j].real(), xi = out[j].imag();
          const double wr = xr * rr - xi * ri, wi = xr * ri + xi * rr;
          const double g = 2 * h / outVar[j];
          const double mu = h * fastTanh(g * (wr + wi) * h), mq = h * fastTanh(g * (wi - wr) * h);
          const double mr = (mu - mq) * h, mi = (mu + mq) * h;
          vd[j] = std::max(0.0, 1.0 - (mr * mr + mi * mi));
          sd[j] = cdouble(mr * rr + mi * ri, mi * rr - mr * ri);  // m times conj(rot)
        }
      } else {
        for (int64_t j = 0; j < dataLen; ++j) {
          if (outVar[j] > feedbackLimit) {  // see below
            S(ds + j) = 0;
            V(ds + j) = decider.energy();
          } else {
            S(ds + j) = decider.soft(out[j], outVar[j], j, V(ds + j));
          }
        }
      }
      if (it >= 1) {
        double moved = 0, noise = 0;
        for (int64_t j = 0; j < dataLen; ++j) {
          moved += std::norm(S(ds + j) - before[static_cast<std::size_t>(j)]);
          noise += outVar[j];
        }
        settled[static_cast<std::size_t>(k)] = moved < kSettled * noise;
      }
    }
    if (c.genie) continue;
    retrack([&](int64_t k, int64_t a0, int64_t a1) {
      // Decisions that are often wrong pull the estimate towards the noise.
      return res.noiseVar[static_cast<int32_t>((k - 1) * dataLen + (a0 + a1) / 2 - ds0(k))] <= trackLimit;
    });
  }

  // Decision-directed quality of the output.
  double errPow = 0, sigPow = 0;
  for (int64_t k = 1; k <= c.nBlocks; ++k) {
    const cdouble* out = res.out.data() + (k - 1) * dataLen;
    for (int64_t j = 0; j < dataLen; ++j) {
      const cdouble d = decider.decide(out[j], j);
      errPow += std::norm(out[j] - d);
      sigPow += std::norm(d);
    }
  }
  res.mer = 10.0 * std::log10(sigPow / std::max(errPow, 1e-300));
  return res;
}

}  // namespace hfw
