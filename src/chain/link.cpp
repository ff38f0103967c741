#include "chain/link.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "channel/hf_channel.h"
#include "channel/noise_pass.h"
#include "channel/resample.h"
#include "fec/tail_biting.h"
#include "framesync/frame_lock.h"
#include "params/frame_layout.h"
#include "receiver/probe_train.h"
#include "runtime/run_error.h"
#include "runtime/stage_clock.h"

namespace hfw::chain {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

template <class A, class B, class Map>
StageCompare compareStage(const char* name, const char* rxName, const char* txName, const A& rx, const B& tx,
                          Map txValue) {
  StageCompare s;
  s.name = name;
  s.received = rxName;
  s.transmitted = txName;
  s.nReceived = rx.numel();
  s.nTransmitted = tx.numel();
  s.compared = std::min(s.nReceived, s.nTransmitted);
  for (int64_t i = 0; i < s.compared; ++i) s.errors += rx[i] != txValue(tx[i]);
  s.rate = s.compared == 0 ? std::numeric_limits<double>::quiet_NaN()
                           : static_cast<double>(s.errors) / static_cast<double>(s.compared);
  return s;
}

}  // namespace

const char* stageName(int stage) {
  static const char* const names[kStageCount] = {"hfwModeSetup",   "hfwSender",     "hfwPulseShaper",
                                                 "channel",        "hfwMatchShaper", "hfwFrameLock",
                                                 "hfwTimingPick",  "hfwDataExtract", "hfwBitRecover",
                                                 "hfwUnshuffle"};
  return stage >= 0 && stage < kStageCount ? names[stage] : "";
}

void retainFreedMemory() {
#if defined(__GLIBC__)
  // Blocks up to the largest threshold the library accepts (32 MiB: the
  // channel's tap processes of a standard link are 26 MB) come from the heap,
  // and the heap is not trimmed back.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
  // Large arrays from that heap too, rather than from mappings of their own
  // that are handed back when freed.
  detail::setHostStorage(true);
}

void locateFrameStart(LinkResult& r, double L) {
  r.framePath = 0;
  r.frameOffset = 0;
  r.frameMiss = true;
  if (!r.frameStart) return;
  for (int p = 0; p < r.pathCount; ++p) {
    const int64_t off = *r.frameStart - r.pathStarts[static_cast<std::size_t>(p)];
    if (r.framePath == 0 || std::llabs(off) < std::llabs(r.frameOffset)) {
      r.framePath = p + 1;
      r.frameOffset = off;
    }
  }
  r.frameMiss = !(2 * static_cast<double>(std::llabs(r.frameOffset)) < L);
}

DecodedErrors countDecodedErrors(const DynArray<double>& decoded, const DynArray<double>& sent, int32_t n, int K) {
  DecodedErrors d;
  if (n <= 0) return d;
  const int64_t blocks = std::min<int64_t>(decoded.numel(), sent.numel()) / n;
  const BlockRotation rot = blockRotation(n, K);
  for (int64_t b = 0; b < blocks; ++b) {
    const double* x = decoded.data() + b * n;
    const double* y = sent.data() + b * n;
    int64_t errs = 0, gap = int64_t{1} << 40;
    // In encoder order: step t carries bit bitAtStep(t); the block is a circle,
    // so an event that wraps round is counted twice at most (once per block).
    for (int32_t t = 0; t < n; ++t) {
      const int32_t i = bitAtStep(t, n, K, rot.start);
      if (x[i] != y[i]) {
        ++errs;
        if (gap >= 2 * K) ++d.events;
        gap = 0;
      } else {
        ++gap;
      }
    }
    d.bits += n;
    d.errors += errs;
    d.blocks += 1;
    d.blockErrors += errs > 0;
  }
  return d;
}

double esnoFromAxis(const std::string& axis, double value, double infoBits, double symbols) {
  if (axis == "snr") return value + 10 * std::log10(1.25);
  if (axis == "ebno") return value + 10 * std::log10(infoBits / symbols);
  return value;
}

double qpskTheory(double EsNodB) { return 0.5 * std::erfc(std::sqrt(std::pow(10.0, EsNodB / 10) / 2)); }

FadingSimOut awgnChannel(const DynArray<cdouble>& x, double EsNodB, double seed, Host& host,
                         const FadingParts& parts) {
  const int32_t n = x.numel();
  const double P = std::pow(10.0, EsNodB / 10);
  const double sigma = std::sqrt((1 / P) / 2);
  stageclock::Scope clock("channel: white noise");
  RngGuard guard(host, seed);
  FadingSimOut ch;
  ch.raios = DynArray<cdouble>::matrix(0, 2);
  if (parts.faded) ch.WattersonOutAwgnIn = x;
  ch.AwgnOut = DynArray<cdouble>::columnForOverwrite(n);
  NoiseTargets t;
  t.out = reinterpret_cast<double*>(ch.AwgnOut.data());
  if (parts.noise) {
    ch.noise = DynArray<cdouble>::columnForOverwrite(n);
    t.noise = reinterpret_cast<double*>(ch.noise.data());
  }
  t.energy = parts.noiseEnergy;
  const double* xs = reinterpret_cast<const double*>(x.data());
  addNoiseByBlocks(n, sigma, false, host, t, [xs](int32_t k0, int32_t) { return xs + 2 * static_cast<int64_t>(k0); });
  guard.restore();
  return ch;
}

namespace {

// Runs `f`, storing its time in `slot`.
template <class F>
auto timed(double& slot, F&& f) {
  const auto t = Clock::now();
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    slot = since(t);
  } else {
    auto out = f();
    slot = since(t);
    return out;
  }
}

// The decoder's input in encoder order from the receiver's values in
// interleaved order: the whole interleaver blocks put back in order; values
// beyond the last whole block cannot be, and are left out. Empty when there
// is no whole block.
DynArray<double> wholeBlocksUnshuffled(const DynArray<double>& v, const Milstd& m) {
  const int64_t il = static_cast<int64_t>(m.interLength);
  const int64_t nWhole = il > 0 ? v.numel() / il * il : 0;
  if (nWhole == 0) return DynArray<double>();
  if (nWhole == v.numel()) return hfwUnshuffle(v, m).out;
  auto whole = DynArray<double>::column(static_cast<int32_t>(nWhole));
  std::copy(v.begin(), v.begin() + nWhole, whole.begin());
  return hfwUnshuffle(whole, m).out;
}

// The mode set-up reads the interleaver mode, M, N_tlc, N_fixa, codLength and
// the waveform alone: a thread keeps the last one it built, which the links of
// a sweep share, and hands out copies of it.
Milstd modeSetup(const VarMilstd& v, double waveform) {
  struct Built {
    std::string modointer;
    double M, N_tlc, N_fixa, codLength, waveform;
    Milstd milstd;
  };
  static thread_local std::optional<Built> last;
  if (last && last->modointer == v.modointer && last->M == v.M && last->N_tlc == v.N_tlc &&
      last->N_fixa == v.N_fixa && last->codLength == v.codLength && last->waveform == waveform)
    return last->milstd;
  Milstd m = waveform == 6 ? hfwModeSetup(v) : hfwWaveformSetup(v, waveform);
  last.reset();
  last.emplace(Built{v.modointer, v.M, v.N_tlc, v.N_fixa, v.codLength, waveform, m});
  return m;
}

}  // namespace

Transmission transmit(const LinkConfig& c, Host& host, StageSeconds& seconds) {
  Transmission t;
  t.varmilstd = VarMilstd{.modointer = c.modointer,
                          .M = c.M,
                          .N_tlc = c.N_tlc,
                          .N_fixa = c.N_fixa,
                          .codLength = c.codLength,
                          .nFrames = c.nframe,
                          .seed = c.seed};
  t.varShapping = VarShapping{.rolloffFactor = c.rolloffFactor,
                              .pulseDelay = c.pulseDelay,
                              .oversamplingFactor = c.oversamplingFactor};
  t.milstd = timed(seconds[kModeSetup], [&] { return modeSetup(t.varmilstd, c.waveform); });
  t.tx = timed(seconds[kSender], [&] { return hfwSender(t.milstd, c.nframe, c.seed, host); });
  t.shaper = timed(seconds[kPulseShaper], [&] { return hfwPulseShaper(t.tx.MultiplexOut, t.varShapping); });
  return t;
}

double meanSymbolEnergy(const Milstd& m) {
  if (m.bitsToSym <= 3) return 1.0;  // phase points and probes: all of unit energy
  const int32_t P = std::min<int32_t>(m.constellation.numel(), int32_t{1} << static_cast<int>(m.bitsToSym));
  double e = 0;
  for (int32_t k = 0; k < P; ++k) e += std::norm(m.constellation[k]);
  const double ec = e / P;
  return (m.dataLength * ec + m.probeLength) / (m.dataLength + m.probeLength);
}

int64_t applyImpairments(DynArray<cdouble>& y, const Impairments& im, double sampleRate, double noiseVar,
                         double seed, Host& host) {
  stageclock::Scope clock("channel: synchronisation impairments");
  const int64_t n = y.numel();
  if (im.frequencyOffset != 0 || im.frequencyDrift != 0) {
    constexpr double kTwoPi = 6.283185307179586;
    for (int64_t k = 0; k < n; ++k) {
      const double t = static_cast<double>(k) / sampleRate;
      const double ph = kTwoPi * (im.frequencyOffset * t + 0.5 * im.frequencyDrift * t * t);
      y[static_cast<int32_t>(k)] *= cdouble(std::cos(ph), std::sin(ph));
    }
  }
  const int64_t lead = std::llround(im.startDelay * sampleRate);
  const int64_t tail = std::llround(im.tailSeconds * sampleRate);
  if (lead + tail > 0) {
    const int64_t total = n + lead + tail;
    if (total > int64_t{2147483647}) raiseCheckError("hfw:runtime:sizeOverflow", "hfw link: the burst with its noise before and after exceeds 2^31 - 1 samples.");
    DynArray<cdouble> padded = DynArray<cdouble>::column(static_cast<int32_t>(total));
    std::copy(y.begin(), y.end(), padded.begin() + lead);
    if (noiseVar > 0) {
      const double sigma = std::sqrt(noiseVar / 2);
      RngGuard guard(host, seed);
      const DynArray<double> A = host.randn(static_cast<int32_t>(lead + tail), 1);
      const DynArray<double> B = host.randn(static_cast<int32_t>(lead + tail), 1);
      guard.restore();
      for (int64_t k = 0; k < lead + tail; ++k) {
        const int64_t at = k < lead ? k : n + k;
        padded[static_cast<int32_t>(at)] = cdouble(A[static_cast<int32_t>(k)] * sigma, B[static_cast<int32_t>(k)] * sigma);
      }
    }
    y = std::move(padded);
  }
  if (im.clockOffset != 0) y = resampleClock(y, im.clockOffset);
  return lead;
}

ChannelOut passChannel(const LinkConfig& config, Transmission& t, Host& host, StageSeconds& seconds, bool keep) {
  // The channels add noise of variance N0 = 1 / (Es/N0), for symbols of unit
  // energy. Es here is the mean energy of the data section's symbols (QAM data
  // below 1), so the channels are handed the Es/N0 that gives that N0.
  LinkConfig c = config;
  const double es = meanSymbolEnergy(t.milstd);
  if (es != 1.0) c.EsNodB = config.EsNodB - 10 * std::log10(es);
  ChannelOut out;
  const VarShapping& vs = t.varShapping;
  const HFProfile* hf = hfProfileOf(c.channel);
  out.paths.symbolRate = channelSymbolRate(c.channel, t.milstd.symbolRate);
  const auto start = Clock::now();
  out.impairments = drawImpairments(c);
  const bool impaired = out.impairments.any();
  // A link that keeps no records asks the channel for its noisy output alone
  // (and the noise's energy, which the impairments' added noise matches).
  double noiseEnergy = 0;
  FadingParts parts;
  if (!keep) {
    parts.taps = receiverOf(c.receiver) == Receiver::kGenie;
    parts.faded = false;
    parts.noise = false;
    if (impaired) parts.noiseEnergy = &noiseEnergy;
  }
  if (const std::optional<double> delay = pathDelay(c.channel)) {
    out.varWatterson = VarWatterson{c.channel, c.EsNodB, *c.channelSeed};
    out.channel = fadingSim(t.shaper.out, out.varWatterson, vs, host, parts);
    out.paths.delays = {0.0, *delay};
    out.paths.known = true;
  } else if (hf != nullptr) {
    // hfwHFChannel at the waveform's own rate, its record carried in the
    // link's channel record: taps as raios, the second path's delay and the
    // first path's spread as RER and ED.
    VarHF& v = out.varHF;
    v.profile = hf->name;
    v.symbolRate = t.milstd.symbolRate;
    v.EsNodB = c.EsNodB;
    v.seed = *c.channelSeed;
    HFChannelOut o = hfwHFChannel(t.shaper.out, v, vs, host);
    if (keep) out.hf = o;
    FadingSimOut& ch = out.channel;
    ch.raios = std::move(o.taps);
    ch.RER = o.paths.rows() > 1 ? o.paths(1, 0) : 0.0;
    ch.ED = o.paths(0, 2);
    ch.WattersonOutAwgnIn = std::move(o.faded);
    ch.noise = std::move(o.noise);
    ch.AwgnOut = std::move(o.out);
    parts.noiseEnergy = nullptr;  // from the record below
    if (hf->numPaths > 0 && ch.raios.numel() > 0) {
      out.paths.delays.assign(static_cast<std::size_t>(hf->numPaths), 0.0);
      for (int p = 0; p < hf->numPaths; ++p) out.paths.delays[static_cast<std::size_t>(p)] = hf->paths[p].delay;
      out.paths.known = true;
    }
  } else if (c.channel == "awgn") {
    out.channel = awgnChannel(t.shaper.out, c.EsNodB, *c.channelSeed, host, parts);
  } else {  // "none"
    FadingSimOut& pass = out.channel;
    pass.raios = DynArray<cdouble>::matrix(0, 2);
    if (keep) {
      pass.WattersonOutAwgnIn = t.shaper.out;
      pass.noise = DynArray<cdouble>::column(t.shaper.out.numel());
      pass.AwgnOut = t.shaper.out;
    } else {
      pass.AwgnOut = std::move(t.shaper.out);
      parts.noiseEnergy = nullptr;
    }
  }
  if (impaired) {
    // The noise's mean energy per sample: the noise before and after the
    // burst is drawn with it.
    double noiseVar = 0;
    int64_t count = out.channel.AwgnOut.numel();
    if (parts.noiseEnergy != nullptr) {
      noiseVar = noiseEnergy;
    } else {
      const DynArray<cdouble>& w = out.channel.noise;
      for (int32_t k = 0; k < w.numel(); ++k) noiseVar += std::norm(w[k]);
      count = w.numel();
    }
    if (count > 0) noiseVar /= static_cast<double>(count);
    const double fs = out.paths.symbolRate * c.oversamplingFactor;
    out.leadSamples = applyImpairments(out.channel.AwgnOut, out.impairments, fs, noiseVar,
                                       std::fmod(*c.channelSeed + 2654435761.0, 4294967296.0), host);
  }
  seconds[kChannel] = since(start);
  if (!keep) {
    // Nothing downstream reads these; a sweep thread holds less at once.
    t.shaper.out = DynArray<cdouble>();
    if (receiverOf(c.receiver) != Receiver::kGenie) out.channel.raios = DynArray<cdouble>();
    out.channel.WattersonOutAwgnIn = DynArray<cdouble>();
    out.channel.noise = DynArray<cdouble>();
  }
  return out;
}

DynArray<double> locateFrame(const DynArray<cdouble>& matched, const Milstd& m, const VarShapping& vs) {
  return hfwFrameLock(matched, m, vs);
}

namespace {

// The genie knows the channel, so it knows the impairments too: it undoes
// them exactly (the receiver's clock resampled back, the noise before the
// burst dropped, the carrier turned back) and is a perfectly synchronised
// reference.
DynArray<cdouble> undoImpairments(const DynArray<cdouble>& y, const Impairments& im, int64_t lead, double fs) {
  DynArray<cdouble> x = im.clockOffset != 0 ? resampleClock(y, 1e6 / (1 + im.clockOffset * 1e-6) - 1e6) : y;
  const int64_t n = std::max<int64_t>(0, x.numel() - lead);
  DynArray<cdouble> out = DynArray<cdouble>::column(static_cast<int32_t>(n));
  constexpr double kTwoPi = 6.283185307179586;
  for (int64_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / fs;
    const double ph = -kTwoPi * (im.frequencyOffset * t + 0.5 * im.frequencyDrift * t * t);
    out[static_cast<int32_t>(k)] = x[static_cast<int32_t>(k + lead)] * cdouble(std::cos(ph), std::sin(ph));
  }
  return out;
}

// The coherent receiver's front: hfwAcquire over the matched filter's
// output, the carrier turned back by the offset found, and the signal cut to
// the burst as acquisition places it (the frame start then sits where a
// synchronous link has it, both filters' delays from the head). Returns the
// frame start in the cut signal, or nothing when acquisition found no lock.
std::optional<double> acquireAndCut(Reception& rx, const LinkConfig& c, const Milstd& m, const VarShapping& vs,
                                    double symbolRate) {
  VarAcquire va;
  va.symbolRate = symbolRate;
  va.N_fixa = c.N_fixa;
  const double asked = 1.2 * (std::abs(c.frequencyOffset) + c.frequencyOffsetRange);
  va.searchHz = std::min(std::max(75.0, asked), symbolRate / 48);
  rx.acquisition = hfwAcquire(rx.matched.out, vs, va);
  const int64_t L = static_cast<int64_t>(vs.oversamplingFactor);
  const int64_t D = static_cast<int64_t>(vs.pulseDelay);
  // The burst cut out from one sample (one-based) of its first symbol, the
  // carrier turned back by f; the frame's start in the cut.
  const int64_t head = 2 * D * L;
  const int64_t symbols = static_cast<int64_t>(m.preambleLength + m.probeLength) +
                          static_cast<int64_t>(c.nframe * m.dataFramesPerInter * (m.dataLength + m.probeLength));
  const int64_t want = (symbols + 4 * D) * L;
  const int64_t n = rx.matched.out.numel();
  // As long as the burst on a clock up to 0.2 % slow, zeros past the signal's end.
  const int64_t len = want + want / 500 + L;
  const double fs = symbolRate * static_cast<double>(L);
  auto cutAt = [&](int64_t frame, double f, DynArray<cdouble>& cut) {
    const int64_t first = std::max<int64_t>(1, frame - head);
    const int64_t have = std::max<int64_t>(0, std::min<int64_t>(len, n - first + 1));
    cut = DynArray<cdouble>::columnForOverwrite(static_cast<int32_t>(len));
    std::fill(cut.begin() + have, cut.end(), cdouble(0.0, 0.0));
    constexpr double kTwoPi = 6.283185307179586;
    for (int64_t k = 0; k < have; ++k) {
      const double ph = -kTwoPi * f * static_cast<double>(k) / fs;
      cut[static_cast<int32_t>(k)] = rx.matched.out[static_cast<int32_t>(first - 1 + k)] * cdouble(std::cos(ph), std::sin(ph));
    }
    return static_cast<double>(frame - first + 1);
  };
  DynArray<cdouble> cut;
  double start = 0;
  if (rx.acquisition.found == 1) {
    const int64_t superLen = 256 * static_cast<int64_t>(c.N_fixa) + 2304;
    const int64_t before = (static_cast<int64_t>(c.M) - 1 - static_cast<int64_t>(rx.acquisition.count)) * superLen +
                           256 * static_cast<int64_t>(c.N_tlc);
    start = cutAt(static_cast<int64_t>(rx.acquisition.start) - before * L, rx.acquisition.frequencyOffset, cut);
  } else if (c.startDelay > 0 || c.startDelayRange > 0) {
    // No preamble confirmed where the burst may lie anywhere: the receiver,
    // which knows the link's frame, looks for its train of probes. The
    // probe's correlation is as strong one symbol away with the carrier a
    // period's frequency (symbolRate / 144) off; the offsets it cannot tell
    // apart are each equalised, and the one whose symbols come out cleanest
    // (the equaliser's MER) is taken.
    const FrameLayout lay{static_cast<int64_t>(m.preambleLength), static_cast<int64_t>(m.probeLength),
                          static_cast<int64_t>(m.dataLength)};
    const int64_t nBlocks = static_cast<int64_t>(c.nframe * m.dataFramesPerInter);
    const double clockAsked = 1.2e-6 * (std::abs(c.clockOffset) + c.clockOffsetRange);
    const receiver::ProbeTrainLock t = receiver::findProbeTrain(rx.matched.out, L, m.probeFrame, lay, nBlocks,
                                                                symbolRate, va.searchHz, clockAsked);
    rx.probeTrainMetric = t.metric;
    if (!t.found) return std::nullopt;
    double bestMer = -std::numeric_limits<double>::infinity();
    for (int k = -1; k <= 1; ++k) {
      const double f = t.frequencyOffset + k * t.ambiguityHz;
      if ((k != 0 && t.ambiguityHz <= 0) || std::abs(f) > va.searchHz) continue;
      DynArray<cdouble> trial;
      const double at = cutAt(t.frameStart, f, trial);
      VarReceiver vr;
      vr.track = 1;
      // Each offset is judged by the better of its two windows of taps: the
      // preamble's (in a fade, it can miss a path and fail the frame at the
      // right offset) and the one where the probes are explained best.
      const double mer = std::max(
          hfwEqualize(trial, at, m, vs, vr).mer,
          PreparedEqualizer(trial, at, m, vs, vr, EqualizeHypothesis{true}).run(vr.priorMean, vr.priorVar).mer);
      if (mer > bestMer) {
        bestMer = mer;
        cut = std::move(trial);
        start = at;
      }
    }
    if (cut.numel() == 0) return std::nullopt;
    rx.frameFromProbes = true;
  } else {
    return std::nullopt;
  }
  rx.matched.out = std::move(cut);
  return start;
}

}  // namespace

Reception receive(const LinkConfig& c, Receiver receiver, const Milstd& m, const VarShapping& vs,
                  DynArray<cdouble> samples, ChannelOut* channel, StageSeconds& seconds, bool keep) {
  Reception rx;
  const double symbolRate = channel != nullptr ? channel->paths.symbolRate : m.symbolRate;
  const bool impaired = channel != nullptr && channel->impairments.any();
  if (receiver == Receiver::kGenie && impaired)
    samples = undoImpairments(samples, channel->impairments, channel->leadSamples, symbolRate * vs.oversamplingFactor);
  rx.matched = timed(seconds[kMatchShaper], [&] { return hfwMatchShaper(samples, vs); });
  samples = DynArray<cdouble>();
  // The coherent receiver acquires the frame itself (the default preamble's
  // nine fixed Walsh symbols); the others search where a synchronous link
  // puts it.
  std::optional<double> acquired;
  const bool acquires = receiver == Receiver::kCoherent && c.N_fixa == 9;
  // A burst that starts at the signal's head (no start delay asked) whose
  // preamble acquisition cannot confirm (a fade over its WID) is searched for
  // where a synchronous link puts it, as the receiver did before it acquired:
  // a lost preamble then costs what it cost then, not the whole block.
  bool searchedAtHead = false;
  if (acquires) {
    acquired = timed(seconds[kFrameLock], [&] { return acquireAndCut(rx, c, m, vs, symbolRate); });
    if (acquired) {
      rx.frameStart = DynArray<double>::columnOf({*acquired});
    } else if (c.startDelay == 0 && c.startDelayRange == 0) {
      rx.frameStart = timed(seconds[kFrameLock], [&] { return locateFrame(rx.matched.out, m, vs); });
      searchedAtHead = true;
    } else {
      rx.frameStart = DynArray<double>::column(0);
    }
  } else {
    rx.frameStart = timed(seconds[kFrameLock], [&] { return locateFrame(rx.matched.out, m, vs); });
  }
  const bool found = rx.frameStart.numel() > 0;

  if (equalises(receiver)) {
    // The receiver places the frame itself from the coarse start (the
    // expected one, both filters' delays, when the search found none).
    const auto t = Clock::now();
    VarReceiver vr;
    vr.mode = receiver == Receiver::kGenie ? "genie" : "coherent";
    const bool genieTaps = receiver == Receiver::kGenie && channel != nullptr && channel->paths.known;
    if (genieTaps) {
      vr.taps = std::move(channel->channel.raios);
      vr.delays = DynArray<double>::column(static_cast<int32_t>(channel->paths.delays.size()));
      for (std::size_t p = 0; p < channel->paths.delays.size(); ++p)
        vr.delays[static_cast<int32_t>(p)] = channel->paths.delays[p];
      vr.channelSymbolRate = channel->paths.symbolRate;
    } else if (receiver == Receiver::kGenie) {  // one undelayed path of unit gain
      vr.taps = DynArray<cdouble>::matrix(1, 1);
      vr.taps[0] = 1.0;
      vr.delays = DynArray<double>::columnOf({0.0});
    }
    const double coarse = found ? rx.frameStart[0] : 2 * c.oversamplingFactor * c.pulseDelay + 1;
    const int64_t il = static_cast<int64_t>(m.interLength);
    if (acquires) vr.track = 1;
    EqualizeHypothesis hypothesis;
    // The rounds of decoder feedback change the priors alone: the equaliser's
    // set-up is made once for them.
    std::optional<PreparedEqualizer> prepared;
    auto equaliseAndDemap = [&] {
      if (acquires && !acquired && !searchedAtHead) {  // no lock: nothing is equalised, every symbol erased
        const int32_t nOut = static_cast<int32_t>(c.nframe * m.dataFramesPerInter * m.dataLength);
        rx.equalizer = EqualizeOut{};
        rx.equalizer.out = DynArray<cdouble>::column(nOut);
        rx.equalizer.noiseVar = DynArray<double>::column(nOut);
        std::fill(rx.equalizer.noiseVar.begin(), rx.equalizer.noiseVar.end(), std::numeric_limits<double>::infinity());
        rx.equalizer.mer = std::numeric_limits<double>::quiet_NaN();
      } else if (c.turbo > 0 || hypothesis.slideWindow) {
        if (!prepared) prepared.emplace(rx.matched.out, coarse, m, vs, vr, hypothesis);
        rx.equalizer = prepared->run(vr.priorMean, vr.priorVar);
      } else {
        rx.equalizer = hfwEqualize(rx.matched.out, coarse, m, vs, vr);
      }
      rx.soft = softDemap(rx.equalizer.out, rx.equalizer.noiseVar, m,
                          c.demapper == "exact" ? Demapper::kExact : Demapper::kMaxLog);
      rx.llr = wholeBlocksUnshuffled(rx.soft.llr, m);
    };
    auto equaliseWithFeedback = [&] {
      equaliseAndDemap();
      rx.locked = rx.equalizer.locked != 0;
      // Decoder feedback: the extrinsic ratios of the coded bits go back to
      // transmit order (received bit j of a block is encoder bit interTable(j)),
      // become soft symbols, and the equaliser works again against them.
      const int64_t nWhole = rx.llr.numel();
      for (int round = 0; round < static_cast<int>(c.turbo) && rx.locked && nWhole > 0; ++round) {
        // QAM ratios span orders of magnitude at high SNR: their weak bits
        // would round to nothing on the 16-bit lanes and the feedback would
        // stop helping, so they keep float metrics.
        const DecodeOut fb = decodeBlocks(rx.llr, m, DecodeParts::kExtrinsic,
                                          m.bitsToSym > 3 ? SoftMetrics::kFloat : SoftMetrics::kShort);
        const int32_t W = static_cast<int32_t>(il);
        auto prior = DynArray<double>::columnForOverwrite(rx.soft.llr.numel());
        std::fill(prior.begin() + nWhole, prior.end(), 0.0);  // bits beyond the last whole block: no prior
        for (int64_t b = 0; b < nWhole / il; ++b)
          for (int32_t j = 0; j < W; ++j)
            prior[static_cast<int32_t>(b * il + j)] =
                fb.llrOut[static_cast<int32_t>(b * il + static_cast<int64_t>(m.interTable[j]) - 1)];
        const int32_t nSym = rx.equalizer.out.numel();
        vr.priorMean = DynArray<cdouble>::columnForOverwrite(nSym);  // softSymbols writes every value
        vr.priorVar = DynArray<double>::columnForOverwrite(nSym);
        softSymbols(prior.data(), nSym, m, vr.priorMean.data(), vr.priorVar.data());
        equaliseAndDemap();
      }
    };
    equaliseWithFeedback();
    // The receiver judges its own result: a frame whose equalised symbols
    // came out this badly (its final MER under kRetryMerdB) is equalised and
    // fed back again under the second hypothesis, and the result with the
    // better final MER is kept.
    if (receiver == Receiver::kCoherent && rx.locked && rx.equalizer.mer < kRetryMerdB) {
      rx.retried = true;
      // What a hypothesis leaves: the best so far is kept aside, the first to start.
      struct Result {
        EqualizeOut eq;
        SoftDemapOut soft;
        DynArray<double> llr;
        VarReceiver vr;
      };
      auto take = [&] { return Result{std::move(rx.equalizer), std::move(rx.soft), std::move(rx.llr), vr}; };
      Result best = take();
      const VarReceiver firstVr = best.vr;
      const double firstClock = best.eq.clockOffset;
      // A hypothesis runs from the first set-up's receiver record, without
      // priors, and its result replaces the best when its final MER is higher.
      auto attempt = [&](bool slide, double track) {
        vr = firstVr;
        vr.track = track;
        vr.priorMean = DynArray<cdouble>::column(0);
        vr.priorVar = DynArray<double>::column(0);
        hypothesis.slideWindow = slide;
        prepared.reset();
        if (slide) {
          prepared.emplace(rx.matched.out, coarse, m, vs, vr, hypothesis);
          // A window the probes leave where it was (no placement explains
          // them much better): the same frame again, so its rounds are not run.
          if (!prepared->windowMoved()) return;
        }
        equaliseWithFeedback();
        if (rx.locked && rx.equalizer.mer > best.eq.mer) {
          best = take();
          rx.retryKept = true;
        }
      };
      attempt(true, firstVr.track);
      // Still under kRetryMerdB with no clock taken: the third hypothesis
      // follows no carrier through the frame. The carrier's turns between
      // probes, unwrapped across a deep fade, can slip and rotate the
      // decisions for a whole interval; a link with no carrier left to follow
      // then decodes without it. Each interval's decisions stay consistent,
      // so such a frame keeps a MER near a working one's (kSlipMerdB and
      // up); a frame below that is noise throughout, and is not run again.
      if (best.eq.mer < kRetryMerdB && best.eq.mer >= kSlipMerdB && firstClock == 0 && firstVr.track == 1)
        attempt(false, 0);
      rx.equalizer = std::move(best.eq);
      rx.soft = std::move(best.soft);
      rx.llr = std::move(best.llr);
      vr = std::move(best.vr);
      rx.locked = true;
    }
    if (keep && genieTaps) channel->channel.raios = vr.taps;
    if (keep) rx.varReceiver = std::move(vr);
    rx.extract.out = rx.equalizer.out;
    rx.demod = hfwBitRecover(rx.equalizer.out, m);  // the signs of the LLRs
    if (rx.llr.numel() > 0) {
      rx.unshuffle.out = DynArray<double>::column(rx.llr.numel());
      for (int32_t i = 0; i < rx.llr.numel(); ++i) rx.unshuffle.out[i] = rx.llr[i] < 0 ? 1.0 : 0.0;
    }
    rx.receiverSeconds = since(t);
  } else if (found) {
    rx.timing = timed(seconds[kTimingPick], [&] { return hfwTimingPick(rx.matched.out, rx.frameStart[0], vs); });
    rx.extract = timed(seconds[kDataExtract], [&] { return hfwDataExtract(rx.timing.out, m); });
    rx.demod = timed(seconds[kBitRecover], [&] { return hfwBitRecover(rx.extract.out, m); });
    timed(seconds[kUnshuffle], [&] {
      const DynArray<double> bits = wholeBlocksUnshuffled(rx.demod.DemapOut, m);
      if (bits.numel() > 0) rx.unshuffle.out = bits;
    });
    // The decoder takes the hard bits b as 1 - 2b.
    rx.llr = DynArray<double>::column(rx.unshuffle.out.numel());
    for (int32_t i = 0; i < rx.llr.numel(); ++i) rx.llr[i] = 1 - 2 * rx.unshuffle.out[i];
  }
  if (!keep) rx.matched.out = DynArray<cdouble>();

  const auto t = Clock::now();
  if (rx.llr.numel() > 0) rx.decoded = decodeBlocks(rx.llr, m, DecodeParts::kDecisions);
  rx.decodeSeconds = since(t);
  return rx;
}

LinkResult score(const LinkConfig& c, Receiver receiver, const Transmission& t, const ChannelOut& ch,
                 const Reception& rx) {
  LinkResult r;
  r.config = c;
  r.receiver = receiver;
  const Milstd& m = t.milstd;
  r.expectedStart = static_cast<int64_t>(2 * c.oversamplingFactor * c.pulseDelay + 1);
  if (rx.frameStart.numel() > 0) r.frameStart = static_cast<int64_t>(rx.frameStart[0]);
  r.frameOk = r.frameStart && *r.frameStart == r.expectedStart;
  r.pathStarts = {r.expectedStart, r.expectedStart};
  r.pathCount = 1;
  if (ch.paths.delays.size() == 2) {
    // Each path begins at the sample nearest its delay (the fading
    // conditions' delays are whole samples: the configuration check makes
    // sure of it).
    r.pathStarts[1] = r.expectedStart +
                      static_cast<int64_t>(std::llround(ch.paths.delays[1] * ch.paths.symbolRate * c.oversamplingFactor));
    r.pathCount = 2;
  }
  locateFrameStart(r, c.oversamplingFactor);
  r.locked = rx.locked;
  r.impairments = ch.impairments;
  r.acquisition = rx.acquisition;
  r.clockEstimate = rx.equalizer.clockOffset;
  r.frameFromProbes = rx.frameFromProbes;
  r.probeTrainMetric = rx.probeTrainMetric;
  r.equalizerMerdB = equalises(receiver) ? rx.equalizer.mer : 0;
  r.retried = rx.retried;
  r.retryKept = rx.retryKept;
  r.receiverSeconds = rx.receiverSeconds;
  r.decodeSeconds = rx.decodeSeconds;

  // The demodulator decides among 2^bitsToSym phases; the transmitter numbers
  // the points of the full constellation. The mapped numbers are expressed in
  // the decision's phase steps so that the two compare directly.
  const double scale =
      m.bitsToSym <= 3 ? std::pow(2.0, m.bitsToSym) / static_cast<double>(m.constellation.numel()) : 1.0;
  r.stages[LinkResult::kSymbols] = compareStage("symbols", "DemodOutDemapIn", "MapOutScrambIn", rx.demod.DemodOutDemapIn,
                             t.tx.MapOutScrambIn, [scale](double v) { return v * scale; });
  auto same = [](double v) { return v; };
  r.stages[LinkResult::kBits] = compareStage("bits", "DemapOut", "InterOutMapIn", rx.demod.DemapOut, t.tx.InterOutMapIn, same);
  r.stages[LinkResult::kCodedBits] =
      compareStage("coded bits", "out", "CodOutInterIn", rx.unshuffle.out, t.tx.CodOutInterIn, same);
  r.ber = r.stages[LinkResult::kCodedBits].rate;
  r.stages[LinkResult::kDataBits] = compareStage("data bits", "decoded", "BitInCodIn", rx.decoded.bits, t.tx.BitInCodIn, same);
  r.decodedBer = r.stages[LinkResult::kDataBits].rate;
  const DecodedErrors de =
      countDecodedErrors(rx.decoded.bits, t.tx.BitInCodIn, static_cast<int32_t>(m.inputBitsPerInter),
                         static_cast<int>(m.codLength));
  r.decodedEvents = de.events;
  r.blocks = de.blocks;
  r.blockErrors = de.blockErrors;
  r.symbols = t.tx.MultiplexOut.numel();
  r.signalSeconds = static_cast<double>(r.symbols) / ch.paths.symbolRate;

  const int64_t n = std::min<int64_t>(rx.extract.out.numel(), t.tx.ComplexPSKSymbols.numel());
  double es = 0, ee = 0;
  for (int64_t i = 0; i < n; ++i) {
    const cdouble s = t.tx.ComplexPSKSymbols[i];
    es += std::norm(s);
    ee += std::norm(rx.extract.out[i] - s);
  }
  r.merdB = 10 * std::log10(es / ee);
  return r;
}

LinkResult runLink(const LinkConfig& config, Host& host, LinkRecords* keep) {
  const LinkConfig c = checkConfig(config);
  const Receiver receiver = receiverOf(c.receiver);
  StageSeconds seconds;
  seconds.fill(std::numeric_limits<double>::quiet_NaN());
  const auto start = Clock::now();

  LinkRecords local;
  LinkRecords& rec = keep ? *keep : local;
  static_cast<Transmission&>(rec) = transmit(c, host, seconds);
  const int64_t samples = rec.shaper.out.numel();
  static_cast<ChannelOut&>(rec) = passChannel(c, rec, host, seconds, keep != nullptr);
  DynArray<cdouble> received = keep ? rec.channel.AwgnOut : std::move(rec.channel.AwgnOut);
  static_cast<Reception&>(rec) =
      receive(c, receiver, rec.milstd, rec.varShapping, std::move(received), &rec, seconds, keep != nullptr);
  const double total = since(start);

  LinkResult r = score(c, receiver, rec, rec, rec);
  r.samples = samples;
  r.seconds = seconds;
  r.totalSeconds = total;
  return r;
}

}  // namespace hfw::chain
