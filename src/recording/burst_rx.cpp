#include "recording/burst_rx.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>
#include <cmath>
#include <numbers>
#include <numeric>

#include "fec/decode.h"
#include "params/frame_layout.h"
#include "receiver/acquire.h"
#include "receiver/equalize.h"
#include "receiver/soft_demap.h"
#include "reorder/unshuffle.h"
#include "runtime/native_host.h"
#include "shaping/match_shaper.h"
#include "signalio/file_parts.h"
#include "tx/bit_source.h"

namespace hfw::chain {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr const char* kModes[4] = {"ultrashort", "short", "medium", "long"};
constexpr int64_t kMargin = 160;  // symbols kept either side of a burst for the equaliser's own search

// A buffer of samples at absolute indices [base, base + size).
struct Window {
  std::vector<cdouble> x;
  int64_t base = 0;
  int64_t end() const { return base + static_cast<int64_t>(x.size()); }
  const cdouble& at(int64_t i) const { return x[static_cast<std::size_t>(i - base)]; }
  void dropBefore(int64_t i) {
    if (i <= base) return;
    const int64_t k = std::min<int64_t>(i - base, static_cast<int64_t>(x.size()));
    x.erase(x.begin(), x.begin() + k);
    base += k;
  }
};

}  // namespace

struct RecordingReceiver::Impl {
  RecordingConfig cfg;
  VarShapping vs;
  int L = 5;
  double Rs = 19200;
  int64_t taps = 0;
  // The records of the WIDs met so far (waveform 5..10 x mode x {7, 9}),
  // built when a preamble first announces one.
  std::map<std::tuple<int, int, int>, Milstd> records;
  const Milstd* shape = nullptr;   // any record: the preamble's fixed parts and the frame's layout
  const Milstd& record(int waveform, int mode, int K) {
    auto it = records.find({waveform, mode, K});
    if (it == records.end()) {
      VarMilstd v{.modointer = kModes[mode], .M = cfg.M, .N_tlc = cfg.N_tlc, .N_fixa = cfg.N_fixa,
                  .codLength = static_cast<double>(K), .nFrames = 1, .seed = 0};
      it = records.emplace(std::tuple{waveform, mode, K}, hfwWaveformSetup(v, waveform)).first;
    }
    return it->second;
  }
  std::unique_ptr<PreambleSearch> search;
  std::unique_ptr<PreambleSearch> veto;  // the same search at a lower threshold: is another burst there?
  Window raw, mf;
  int64_t scanPos = 0;  // next mf position to search from
  // The burst being gathered.
  bool pending = false;
  SearchHit hit;
};

RecordingReceiver::RecordingReceiver(const RecordingConfig& config, OnBurst onBurst)
    : impl_(std::make_unique<Impl>()), onBurst_(std::move(onBurst)) {
  Impl& s = *impl_;
  s.cfg = config;
  s.vs = VarShapping{config.rolloffFactor, config.pulseDelay, config.oversamplingFactor};
  s.L = static_cast<int>(config.oversamplingFactor);
  s.shape = &s.record(6, 0, 7);
  s.Rs = s.shape->symbolRate;
  s.taps = static_cast<int64_t>(2 * s.L * config.pulseDelay + 1);
  const cdouble* fixed = s.shape->preambleFrame.data() + static_cast<int64_t>(256 * config.N_tlc);
  s.search = std::make_unique<PreambleSearch>(fixed, s.L, s.Rs, config.threshold);
  s.veto = std::make_unique<PreambleSearch>(fixed, s.L, s.Rs, config.threshold * 0.6);
}

RecordingReceiver::~RecordingReceiver() = default;

double RecordingReceiver::sampleRate() const { return impl_->L * impl_->Rs; }

void RecordingReceiver::push(const cdouble* x, std::size_t n) {
  Impl& s = *impl_;
  const auto t0 = Clock::now();
  // The matched filter over the new samples, with the last taps - 1 samples before them.
  const int64_t hist = std::min<int64_t>(s.taps - 1, static_cast<int64_t>(s.raw.x.size()));
  DynArray<cdouble> in = DynArray<cdouble>::column(static_cast<int32_t>(hist + static_cast<int64_t>(n)));
  std::copy(s.raw.x.end() - hist, s.raw.x.end(), in.begin());
  std::copy(x, x + n, in.begin() + hist);
  const MatchShaperOut f = hfwMatchShaper(in, s.vs);
  // Output j of the whole stream's convolution is output (j - first input) of this piece's.
  const int64_t firstNew = s.raw.end();
  if (s.raw.x.empty() && s.mf.x.empty()) s.mf.base = firstNew;
  for (std::size_t i = 0; i < n; ++i) s.mf.x.push_back(f.out[static_cast<int32_t>(hist + static_cast<int64_t>(i))]);
  s.raw.x.insert(s.raw.x.end(), x, x + n);
  seen_ += static_cast<int64_t>(n);
  times_.filter += since(t0);
  work(false);
  peak_ = std::max<int64_t>(peak_, static_cast<int64_t>(s.raw.x.size() + s.mf.x.size()));
}

void RecordingReceiver::finish() { work(true); }

void RecordingReceiver::work(bool ending) {
  Impl& s = *impl_;
  const int64_t span = s.search->span();
  for (;;) {
    if (s.pending) {
      if (!tryBurst(ending)) return;  // waits for more samples
      continue;
    }
    const int64_t to = s.mf.end() - (ending ? span : 2 * span);
    if (s.scanPos < s.mf.base) s.scanPos = s.mf.base;
    if (to <= s.scanPos) return;
    const auto t0 = Clock::now();
    SearchHit h;
    const bool found = s.search->first(s.mf.x.data() + (s.scanPos - s.mf.base), 0, to - s.scanPos, h);
    times_.search += since(t0);
    if (found) {
      h.at += s.scanPos;
      s.hit = h;
      s.pending = true;
      continue;
    }
    s.scanPos = to;
    // Keep what a burst found next could still need before its hit.
    const int64_t keep = static_cast<int64_t>(256 * (s.cfg.N_tlc + 1) + 2 * kMargin) * s.L + 2 * s.taps;
    s.raw.dropBefore(s.scanPos - keep);
    s.mf.dropBefore(s.scanPos - keep);
  }
}

bool RecordingReceiver::tryBurst(bool ending) {
  Impl& s = *impl_;
  const Milstd& sh = *s.shape;
  const int L = s.L;
  const double Rs = s.Rs;
  const FrameLayout layout{static_cast<int64_t>(sh.preambleLength), static_cast<int64_t>(sh.probeLength),
                           static_cast<int64_t>(sh.dataLength)};
  const int64_t tlc = static_cast<int64_t>(256 * s.cfg.N_tlc);
  auto resumeAfter = [&](int64_t pos) {
    s.pending = false;
    s.scanPos = std::max(s.scanPos, pos);
  };

  // The preamble and the first probe must be in.
  auto t0 = Clock::now();
  const int64_t need = s.hit.at + (layout.head() + kMargin) * L;
  if (s.mf.end() < need && !ending) return false;
  // Symbols of the matched filter's output from position `at`, turned back by `f` Hz.
  auto symbols = [&](int64_t at, int64_t first, int64_t n, double f, std::vector<cdouble>& out) {
    out.resize(static_cast<std::size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
      const int64_t i = at + (first + k) * L;
      const double ph = -2 * std::numbers::pi * f * static_cast<double>(first + k) / Rs;
      out[static_cast<std::size_t>(k)] =
          i >= s.mf.base && i < s.mf.end() ? s.mf.at(i) * cdouble(std::cos(ph), std::sin(ph)) : cdouble(0, 0);
    }
  };
  std::vector<cdouble> r;
  auto corr = [&](const std::vector<cdouble>& x, const cdouble* ref) {
    cdouble z(0, 0);
    for (std::size_t k = 0; k < x.size(); ++k) z += x[k] * std::conj(ref[k]);
    return z;
  };
  // The hit is confirmed and read by hfwAcquire on the stretch around it:
  // where the fixed subsection starts (the strongest path), the carrier
  // offset, the WID, and the lock judged by the count's and the WID's
  // parities and the first probe's fit. A hit it does not confirm is noise.
  int64_t at = s.hit.at;
  double f = s.hit.carrierHz;
  int waveform = 0, mode = -1, K = 0;
  {
    const int64_t w0 = std::max(s.mf.base, at - (tlc + kMargin) * L);
    const int64_t w1 = std::min(s.mf.end(), at + (layout.head() - tlc + kMargin) * L);
    DynArray<cdouble> win = DynArray<cdouble>::column(static_cast<int32_t>(w1 - w0));
    std::copy(s.mf.x.begin() + (w0 - s.mf.base), s.mf.x.begin() + (w1 - s.mf.base), win.begin());
    VarAcquire va;
    va.symbolRate = Rs;
    va.searchHz = s.cfg.searchHz;
    va.N_fixa = s.cfg.N_fixa;
    const AcquireOut acq = hfwAcquire(win, s.vs, va);
    // The WID names the waveform (5..10 are receivable), the interleaver mode and K.
    for (int i = 0; i < 4; ++i)
      if (acq.modointer == kModes[i]) mode = i;
    waveform = static_cast<int>(acq.waveform);
    K = static_cast<int>(acq.codLength);
    const bool known = mode >= 0 && waveform >= 5 && waveform <= 10 && (K == 7 || K == 9);
    if (acq.found != 1 || acq.widParity != 1 || !known || acq.count > s.cfg.M - 1) {
      times_.acquire += since(t0);
      resumeAfter(s.hit.at + L);
      return true;
    }
    // A later superframe found: the first one starts that many superframes before.
    const int64_t superLen = static_cast<int64_t>(256 * s.cfg.N_fixa) + 2304;
    at = w0 + static_cast<int64_t>(acq.start) - 1 - (static_cast<int64_t>(s.cfg.M) - 1 - static_cast<int64_t>(acq.count)) * superLen * L;
    f = acq.frequencyOffset;
  }
  const int64_t t0pre = at - tlc * L;  // first preamble symbol
  const Milstd& m = s.record(waveform, mode, K);
  // The carrier again over the whole preamble, now that all of it is known.
  symbols(t0pre, 0, layout.preambleLength, f, r);
  f += fitCarrier(r.data(), m.preambleFrame.data(), layout.preambleLength, 256, Rs);

  // Blocks: while the probe closing each is there. A clock that runs off
  // (a sound card's, or a recording played faster) moves the probes by a
  // fraction of a sample per block: each probe is looked for within two
  // samples of where the one before it was found, and the positions found
  // (to a fraction, from the scores either side) give the clock's rate.
  auto probeScore = [&](int64_t k, int64_t d) {
    const cdouble* ref = (k > 0 && FrameLayout::probeShifted(k) ? m.probeShiftFrame : m.probeFrame).data();
    symbols(t0pre + d, layout.probeStart(k), layout.probeLength, f, r);
    double e = 0;
    for (const cdouble& v : r) e += std::norm(v);
    return e > 0 ? std::norm(corr(r, ref)) / (static_cast<double>(layout.probeLength) * e) : 0.0;
  };
  int64_t drift = 0;  // samples the last probe was found late
  std::vector<double> probeAt, probeLate;
  // A probe not found where the earliest-found path puts it may be there on
  // another path (that one faded): the strongest lag within kMargin symbols.
  auto probeElsewhere = [&](int64_t k) {
    const cdouble* ref = (k > 0 && FrameLayout::probeShifted(k) ? m.probeShiftFrame : m.probeFrame).data();
    const int64_t P = layout.probeLength, span = 2 * kMargin + P;
    symbols(t0pre + drift, layout.probeStart(k) - kMargin, span, f, r);
    double best = 0;
    for (int64_t j = 0; j + P <= span; ++j) {
      cdouble z(0, 0);
      double e = 0;
      for (int64_t t = 0; t < P; ++t) {
        z += r[static_cast<std::size_t>(j + t)] * std::conj(ref[t]);
        e += std::norm(r[static_cast<std::size_t>(j + t)]);
      }
      if (e > 0) best = std::max(best, std::norm(z) / (static_cast<double>(P) * e));
    }
    return best >= s.cfg.probeThreshold;
  };
  // 2: found where expected, 1: found on another path only, 0: not found.
  auto probeFits = [&](int64_t k) -> int {
    double sc[5];
    int bestJ = 0;
    for (int j = 0; j < 5; ++j) {
      sc[j] = probeScore(k, drift + j - 2);
      if (sc[j] > sc[bestJ]) bestJ = j;
    }
    if (sc[bestJ] < s.cfg.probeThreshold) return k > 0 && probeElsewhere(k) ? 1 : 0;
    double frac = 0;
    if (bestJ > 0 && bestJ < 4) {
      const double den = sc[bestJ - 1] - 2 * sc[bestJ] + sc[bestJ + 1];
      if (den < 0) frac = 0.5 * (sc[bestJ - 1] - sc[bestJ + 1]) / den;
    }
    drift += bestJ - 2;
    probeAt.push_back(static_cast<double>(layout.probeStart(k) * L));
    probeLate.push_back(static_cast<double>(drift) + frac);
    return 2;
  };
  if (!probeFits(0)) {  // no burst after all
    times_.acquire += since(t0);
    resumeAfter(s.hit.at + L);
    return true;
  }
  // A burst ends where kMissing probes in a row are not found anywhere, or
  // kElsewhere are found only on other paths. Probes found after a gap (a
  // fade, or a path that faded) count only when no preamble of another
  // burst lies between the gap and them: a burst that follows closely brings
  // probes of its own, and with a carrier and a position of their own they
  // can still pass for this burst's.
  constexpr int64_t kMissing = 4, kElsewhere = 24;
  int64_t lastMain = 0, lastAny = 0, tried = 0, firstGap = 0;
  for (;;) {
    const int64_t endNeeded =
        t0pre + (layout.probeStart(tried + 1) + layout.probeLength + kMargin) * L + s.taps + std::abs(drift) + 2;
    if (s.mf.end() < endNeeded) {
      if (!ending) {
        times_.acquire += since(t0);
        return false;  // more samples first (the checks above are repeated then; they are cheap)
      }
      break;
    }
    ++tried;
    const int found = probeFits(tried);
    if (found == 2) lastMain = tried;
    if (found > 0) lastAny = tried;
    if (found != 2 && firstGap == 0) firstGap = tried;
    if (tried - lastAny >= kMissing || tried - lastMain >= kElsewhere) break;
  }
  int64_t blocks = lastAny;
  if (firstGap > 0 && lastAny > firstGap) {
    const int64_t from = t0pre + layout.probeStart(firstGap - 1) * L;
    const int64_t to = std::min(t0pre + (layout.probeStart(lastAny) + layout.probeLength) * L, s.mf.end() - s.veto->span());
    SearchHit other;
    if (to > from && s.veto->first(s.mf.x.data() + (from - s.mf.base), 0, to - from, other)) blocks = firstGap - 1;
  } else if (firstGap > 0) {
    blocks = firstGap - 1;
  }
  // The clock's rate: input samples per nominal sample, from a straight line
  // through the probes' positions.
  double clock = 1;
  if (probeAt.size() >= 3) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(probeAt.size());
    for (std::size_t i = 0; i < probeAt.size(); ++i) {
      sx += probeAt[i];
      sy += probeLate[i];
      sxx += probeAt[i] * probeAt[i];
      sxy += probeAt[i] * probeLate[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    if (std::isfinite(slope) && std::fabs(slope) > 2e-6) clock = 1 + slope;
  }
  times_.acquire += since(t0);

  // Bursts hold whole interleaver frames: a frame whose last few probes were
  // not found (a fade at the burst's end) is taken whole.
  const int64_t perFrame = static_cast<int64_t>(m.dataFramesPerInter);
  int64_t frames = blocks / perFrame;
  if (blocks % perFrame != 0 && blocks % perFrame >= perFrame - (kMissing - 1)) ++frames;
  if (frames == 0 && perFrame - blocks <= kMissing - 1) frames = 1;  // a short burst whose closing probe faded
  const int64_t burstEnd = t0pre + static_cast<int64_t>(std::llround(
                               static_cast<double>(layout.streamLength(std::max(blocks, frames * perFrame)) * L) * clock));
  if (frames == 0) {  // a preamble without a whole interleaver frame after it: nothing to decode
    resumeAfter(burstEnd);
    return true;
  }

  // The burst's own samples, the carrier taken out, through the matched filter.
  t0 = Clock::now();
  const int64_t D2 = (s.taps - 1);  // both filters' delay, 2 L D samples
  const int64_t s0 = std::max(s.raw.base, t0pre - D2 - kMargin * L);
  const int64_t s1 = std::min(
      s.raw.end(),
      t0pre + static_cast<int64_t>(std::llround(static_cast<double>((layout.streamLength(frames * perFrame) + kMargin) * L) * clock)));
  std::vector<cdouble> turned(static_cast<std::size_t>(s1 - s0));
  for (int64_t i = s0; i < s1; ++i) {
    const double ph = -2 * std::numbers::pi * f * static_cast<double>(i - t0pre) / (Rs * L);
    turned[static_cast<std::size_t>(i - s0)] = s.raw.at(i) * cdouble(std::cos(ph), std::sin(ph));
  }
  // A clock off by more than 2 ppm is put right by resampling the burst.
  if (clock != 1) {
    std::vector<cdouble> fixed;
    signalio::Resampler rs(Rs * L * clock, Rs * L);
    rs.process(turned.data(), turned.size(), fixed);
    rs.flush(fixed);
    turned.swap(fixed);
  }
  DynArray<cdouble> seg = DynArray<cdouble>::column(static_cast<int32_t>(turned.size()));
  std::copy(turned.begin(), turned.end(), seg.begin());
  turned = std::vector<cdouble>();
  const MatchShaperOut seen = hfwMatchShaper(seg, s.vs);
  seg = DynArray<cdouble>();
  VarReceiver vr;
  const double coarse = std::min<double>(static_cast<double>(std::llround(static_cast<double>(t0pre - s0) / clock)) + 1,
                                         static_cast<double>(seen.out.numel()));
  const EqualizeOut eq = hfwEqualize(seen.out, coarse, m, s.vs, vr);
  const SoftDemapOut soft =
      softDemap(eq.out, eq.noiseVar, m, s.cfg.demapper == "exact" ? Demapper::kExact : Demapper::kMaxLog);
  times_.equalise += since(t0);

  t0 = Clock::now();
  BurstReport rep;
  rep.index = count_ + 1;
  rep.start = t0pre - D2;
  rep.startSeconds = static_cast<double>(rep.start) / (Rs * L);
  rep.carrierHz = f;
  rep.clockPpm = (clock - 1) * 1e6;
  rep.searchMetric = s.hit.metric;
  rep.waveform = waveform;
  rep.modointer = kModes[mode];
  rep.codLength = K;
  rep.blocks = blocks;
  rep.frames = frames;
  rep.merDb = eq.mer;
  double h2 = 0;
  const int32_t nt = eq.channel.rows(), np = eq.channel.cols();
  for (int32_t p = 0; p < np; ++p)
    for (int32_t t = 0; t < nt; ++t) h2 += std::norm(eq.channel(t, p));
  rep.esnoDb = np > 0 && eq.noiseEstimate > 0 ? 10 * std::log10(h2 / np / eq.noiseEstimate) : NAN;
  rep.snrDb = rep.esnoDb - 10 * std::log10(1.25);
  const int64_t il = static_cast<int64_t>(m.interLength);
  const int64_t nWhole = std::min<int64_t>(soft.llr.numel() / il, frames) * il;
  if (eq.locked != 0 && nWhole > 0) {
    auto whole = DynArray<double>::column(static_cast<int32_t>(nWhole));
    std::copy(soft.llr.begin(), soft.llr.begin() + nWhole, whole.begin());
    const DecodeOut d = decodeBlocks(hfwUnshuffle(whole, m).out, m, DecodeParts::kDecisions);
    rep.decoded.assign(d.bits.begin(), d.bits.end());
  }
  rep.bits = static_cast<int64_t>(rep.decoded.size());
  std::optional<double> seed;
  if (!s.cfg.known.empty()) {
    // The burst the file says begins here (within the margin a delayed path may add).
    for (std::size_t i = 0; i < s.cfg.known.size(); ++i)
      if (std::llabs(s.cfg.known[i].start - rep.start) <= kMargin * L) {
        seed = s.cfg.known[i].seed;
        rep.sentAs = static_cast<int>(i) + 1;
      }
  } else if (s.cfg.seed) {
    seed = std::fmod(*s.cfg.seed + rep.index - 1, 4294967296.0);
  }
  if (seed) {
    NativeHost host;
    const DynArray<double> sent = randomBits(static_cast<double>(frames) * m.inputBitsPerInter, *seed, host);
    int64_t errors = 0;
    for (int32_t i = 0; i < sent.numel(); ++i)
      errors += static_cast<std::size_t>(i) >= rep.decoded.size() || rep.decoded[static_cast<std::size_t>(i)] != sent[i];
    rep.bitErrors = errors;
    rep.ber = sent.numel() > 0 ? static_cast<double>(errors) / sent.numel() : NAN;
  }
  times_.decode += since(t0);
  rep.seconds = since(t0);
  ++count_;
  onBurst_(rep);
  resumeAfter(burstEnd);
  const int64_t keep = static_cast<int64_t>(256 * (s.cfg.N_tlc + 1) + 2 * kMargin) * L + 2 * s.taps;
  s.raw.dropBefore(s.scanPos - keep);
  s.mf.dropBefore(s.scanPos - keep);
  return true;
}

}  // namespace hfw::chain
