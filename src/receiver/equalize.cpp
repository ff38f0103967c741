#include "receiver/equalize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <limits>
#include <string>
#include <vector>

#include "params/frame_layout.h"
#include "receiver/block_equalize.h"
#include "receiver/channel_estimate.h"
#include "receiver/alphabet.h"
#include "receiver/frame_window.h"
#include "receiver/receiver_errors.h"
#include "receiver/symbol_stream.h"
#include "receiver/sync_track.h"
#include "channel/resample.h"
#include "receiver/tracking.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/stage_clock.h"

namespace hfw {

using namespace receiver;

namespace {

constexpr double kTrackLimit = 0.2;       // a block's decisions update the channel where their noise is below this
constexpr double kPriorTrackLimit = 0.5;  // outside priors update it where their mean variance is below this
constexpr int kPriorRounds = 2;           // corrections of the track from outside priors
constexpr int64_t kWindowProbes = 8;      // probes that place the paths when the preamble shows none

const char* const kFn = "hfwEqualize";
constexpr int kClockRounds = 3;        // resamplings on the clock at most
constexpr std::size_t kClockProbes = 8; // probes a clock is fitted over at least
constexpr double kClockLimit = 2e-3;    // the largest clock offset taken (2000 ppm)
constexpr double kClockSpread = 0.25;  // symbols: the most the slides between probes may stray from the clock's
constexpr double kLeastTiming = 0.01;  // symbols: a single path this far from a tap is moved onto it
constexpr double kClockSignificance = 4;  // a clock is taken only this many standard errors from none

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
  bool track = false;
};

// Whether every part of n doubles is finite: a part is not when its exponent
// bits are all set, and only then does adding one to the exponent carry into
// the sign bit. Integer operations only, so the loop runs on vector lanes.
bool allFinite(const double* x, std::size_t n) {
  constexpr uint64_t kExp = 0x7ff0000000000000ull, kOne = 0x0010000000000000ull;
  uint64_t bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    uint64_t b;
    std::memcpy(&b, x + i, sizeof b);
    bad |= (b & kExp) + kOne;
  }
  return (bad >> 63) == 0;
}

void checkFiniteArray(const DynArray<cdouble>& a, const char* arg, const char* field) {
  if (allFinite(reinterpret_cast<const double*>(a.data()), 2 * static_cast<std::size_t>(a.numel()))) return;
  for (int32_t i = 0; i < a.numel(); ++i)
    if (!std::isfinite(a[i].real()) || !std::isfinite(a[i].imag()))
      rxFail(kFn, arg, field, "finite values", "a non-finite value at element " + std::to_string(i + 1));
}

// Outside priors: one mean and one variance per data symbol of the frame, or none.
void checkPriors(const Checked& c, const DynArray<cdouble>& priorMean, const DynArray<double>& priorVar) {
  const int32_t np = priorMean.numel();
  const double want = static_cast<double>(c.nBlocks) * static_cast<double>(c.lay.dataLength);
  if (np != 0 && static_cast<double>(np) != want)
    rxFail(kFn, "varReceiver", "priorMean", "none or one mean per data symbol of the frame (" + numberText(want) + ")",
           std::to_string(np) + " values");
  if (priorVar.numel() != np)
    rxFail(kFn, "varReceiver", "priorVar", "one variance per value of priorMean (" + std::to_string(np) + ")",
           std::to_string(priorVar.numel()) + " values");
  checkFiniteArray(priorMean, "varReceiver", "priorMean");
  for (int32_t i = 0; i < np; ++i)
    if (!(priorVar[i] >= 0 && priorVar[i] <= 1))
      rxFail(kFn, "varReceiver", "priorVar", "variances from 0 to 1 (unit-energy symbols)",
             numberText(priorVar[i]) + " at element " + std::to_string(i + 1));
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
  checkFiniteArray(rx, "rx", nullptr);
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
  if (!(vr.track == 0 || vr.track == 1)) rxFail(kFn, "varReceiver", "track", "0 or 1", numberText(vr.track));
  c.track = vr.track == 1;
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
    // One row per sample the channel was given (rx is that many samples,
    // plus the matched filter's 2*L*D and the longest delay), or one row:
    // paths that do not change.
    double longest = 0;
    for (int32_t i = 0; i < vr.delays.numel(); ++i)
      longest = std::max(longest, std::ceil(vr.delays[i] * c.channelRate * static_cast<double>(c.L)));
    const double most = static_cast<double>(n);
    const double least = std::max(1.0, most - static_cast<double>(2 * c.L * c.D) - longest - 1);
    const double rows = vr.taps.rows();
    if (!(rows == 1 || (rows >= least && rows <= most)))
      rxFail(kFn, "varReceiver", "taps",
             "one row per sample the channel was given (from " + numberText(least) + " to " + numberText(most) +
                 " rows for rx of " + std::to_string(n) + " samples) or one row for fixed paths",
             numberText(rows) + " rows");
    for (int32_t i = 0; i < vr.delays.numel(); ++i)
      if (vr.delays[i] * c.channelRate * static_cast<double>(c.L) > static_cast<double>(n))
        rxFail(kFn, "varReceiver", "delays", "delays within rx at channelSymbolRate (" + numberText(c.channelRate) + ")",
               numberText(vr.delays[i]) + " s");
  }
  checkPriors(c, vr.priorMean, vr.priorVar);
  return c;
}

// What the equaliser knows before it equalises: where the frame lies, the
// stream on the symbol grid (carrier and clock followed) and the channel
// estimates. None of it depends on the priors. res holds the outputs known
// by then (all of them for a missed frame: ce is then empty).
struct SetUp {
  EqualizeOut res;
  std::optional<ChannelEstimate> ce;
  bool windowMoved = false;  // the hypothesis placed the window elsewhere than the preamble did
};

SetUp setUp(const Checked& c, const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
            const VarShapping& varShapping, const VarReceiver& varReceiver, std::optional<SymbolStream>& stream,
            const EqualizeHypothesis& hypothesis = {}) {
  const FrameLayout& lay = c.lay;
  const int64_t L = c.L;
  const int64_t nrx = rx.numel();
  const int64_t nSym = lay.streamLength(c.nBlocks);
  const int64_t dataLen = lay.dataLength;

  SetUp su;
  EqualizeOut& res = su.res;
  const int32_t nOut = sizeMul(c.nBlocks, dataLen, HFW_SITE("out"));
  res.out = DynArray<cdouble>::column(nOut);
  res.noiseVar = DynArray<double>::column(nOut);

  // ---- where the preamble sits, and the window of taps the probes search ---------
  ProbeTrain train;
  if (!c.genie) {
    train.period = probePeriod(milstd.probeFrame);
    if (train.period > 0) train.probe = &milstd.probeFrame;
    train.first = lay.probeStart(0);
    train.spacing = lay.block();
    train.count = kWindowProbes;
  }
  FrameWindow win = c.genie ? genieWindow(varReceiver.delays, c.channelRate, L, c.D)
                            : preambleWindow(rx, static_cast<int64_t>(frameStart), milstd.preambleFrame,
                                             lay.preambleLength, L, train);
  res.locked = win.locked ? 1 : 0;
  if (!win.locked) {
    for (int32_t i = 0; i < nOut; ++i) res.noiseVar[i] = std::numeric_limits<double>::infinity();
    res.start = frameStart;
    res.tapDelays = DynArray<double>::column(0);
    res.channel = DynArray<cdouble>::matrix(0, static_cast<int32_t>(c.nBlocks + 1));
    res.noiseEstimate = std::numeric_limits<double>::quiet_NaN();
    res.mer = std::numeric_limits<double>::quiet_NaN();
    return su;
  }
  const int64_t start = win.start;

  // ---- the stream on the symbol grid ---------------------------------------------
  SymbolStream& st = stream.emplace(nSym);
  int64_t available = 0;  // stream symbols that lie inside rx
  for (int64_t n = -SymbolStream::kMargin; n < nSym + SymbolStream::kMargin; ++n) {
    const int64_t idx = start - 1 + n * L;
    if (idx >= 0 && idx < nrx) {
      st.y(n) = rx[static_cast<int32_t>(idx)];
      if (n >= 0) available = n + 1;
    }
  }
  std::copy(milstd.preambleFrame.begin(), milstd.preambleFrame.end(), &st.s(0));
  for (int64_t k = 0; k <= c.nBlocks; ++k) {
    const DynArray<cdouble>& probe = FrameLayout::probeShifted(k) ? milstd.probeShiftFrame : milstd.probeFrame;
    std::copy(probe.begin(), probe.end(), &st.s(lay.probeStart(k)));
  }
  for (int64_t k = 1; k <= c.nBlocks; ++k)
    std::fill(&st.v(lay.dataStart(k)), &st.v(lay.dataStart(k)) + dataLen, c.alphabet->energy());

  // The second hypothesis: the window of taps placed where the probes leave
  // the least unexplained.
  if (hypothesis.slideWindow && !c.genie) {
    const FrameWindow slid = slideWindow(st, milstd, lay, c.nBlocks, win, available);
    su.windowMoved = slid.A != win.A || slid.B != win.B;
    win = slid;
  }

  // ---- carrier and clock, followed from the probes ---------------------------------
  if (c.track && !c.genie) {
    ProbeSnapshots ps = probeSnapshots(st, milstd, lay, c.nBlocks, win.A, win.B, available);
    SyncTrack tr = trackSync(ps, nSym, c.beta);
    // A clock that slides the frame by a fifth of a symbol or more: the
    // stream is sampled again on it, and the carrier followed on that.
    // Only slides that agree are taken as a clock, and only a clock four of
    // its standard errors from none: on fading paths the estimate wanders by
    // a few ppm, and resampling on such a clock costs more than it mends.
    // What is left on the resampled stream is measured again and added,
    // until it slides the frame by less than a twentieth of a symbol or is
    // no longer distinguishable from none.
    // With one path the clock is the line through the probes' own delays
    // (see SyncTrack::onePath), and its error is small enough to take a
    // clock that slides the frame by a twentieth of a symbol: a tenth of a
    // symbol's slide across the frame already costs 0.1-0.2 dB of MER.
    double clock = 0;
    // The stream sampled again on the clock taken, its symbol n at n + shift
    // symbols from the start (band-limited interpolation), and followed anew.
    auto sampleAgain = [&](double shift) {
      const double step = static_cast<double>(L) * (1 + clock);
      available = 0;
      for (int64_t n = -SymbolStream::kMargin; n < nSym + SymbolStream::kMargin; ++n) {
        const double p = static_cast<double>(start - 1) + (static_cast<double>(n) + shift) * step;
        st.y(n) = p > -1 && p < static_cast<double>(nrx) ? interpolateAt(rx.data(), nrx, p) : cdouble(0);
        if (n >= 0 && p <= static_cast<double>(nrx - 1)) available = n + 1;
      }
      ps = probeSnapshots(st, milstd, lay, c.nBlocks, win.A, win.B, available);
      tr = trackSync(ps, nSym, c.beta);
    };
    for (int round = 0; round < kClockRounds; ++round) {
      const double found = tr.onePath ? tr.lineClock : tr.clock;
      const double error = tr.onePath ? tr.lineClockError : tr.clockError;
      const double slide = std::abs(found) * static_cast<double>(nSym);
      // A line needs enough probes to be a line, and a clock within what any
      // oscillator does.
      if (slide < (round == 0 && !tr.onePath ? 0.2 : 0.05) || !(tr.clockSpread < kClockSpread) ||
          !(std::abs(found) >= kClockSignificance * error) ||
          ps.t.size() < kClockProbes || !(std::abs((1 + clock) * (1 + found) - 1) <= kClockLimit))
        break;
      clock = (1 + clock) * (1 + found) - 1;
      sampleAgain(0.0);
    }
    // One path: the stream is sampled again a fraction of a symbol later or
    // earlier, so that the path falls on a tap. A burst starts anywhere
    // between two samples (and a clock taken from its start moves it
    // further); left between taps, a single path spreads over its
    // neighbours, and a twentieth of a symbol cost 0.2 dB of MER at 7 dB.
    const double mu = tr.onePath && ps.t.size() >= kClockProbes ? tr.lineDelay - std::round(tr.lineDelay) : 0.0;
    if (std::abs(mu) >= kLeastTiming) {
      sampleAgain(mu);
    }
    const double rate = c.channelRate;
    constexpr double kTwoPiE = 6.283185307179586;
    for (int64_t n = -SymbolStream::kMargin; n < nSym + SymbolStream::kMargin; ++n) {
      double ph;
      if (n < 0) ph = tr.nu.empty() ? 0 : static_cast<double>(n) * kTwoPiE * tr.nu.front();
      else if (n >= nSym) ph = tr.phase.back() + static_cast<double>(n - nSym + 1) * kTwoPiE * (tr.nu.empty() ? 0 : tr.nu.back());
      else ph = tr.phase[static_cast<std::size_t>(n)];
      st.y(n) *= cdouble(std::cos(ph), -std::sin(ph));
    }
    res.frequencyTrack = DynArray<double>::column(static_cast<int32_t>(tr.nu.size()));
    for (std::size_t i = 0; i < tr.nu.size(); ++i) res.frequencyTrack[static_cast<int32_t>(i)] = tr.nu[i] * rate;
    res.timingTrack = DynArray<double>::column(static_cast<int32_t>(tr.centre.size()));
    for (std::size_t i = 0; i < tr.centre.size(); ++i) res.timingTrack[static_cast<int32_t>(i)] = tr.centre[i] - win.A;
    res.clockOffset = clock * 1e6;  // the clock taken; 0 when the delays lie on no line
  }

  // ---- channel estimates -----------------------------------------------------------
  const ChannelEstimate& ce =
      su.ce.emplace(c.genie ? genieChannel(st, varReceiver, varShapping, lay, c.nBlocks, start, win.A, win.B,
                                           available, c.channelRate)
                            : estimateFromProbes(st, milstd, lay, c.nBlocks, win.A, win.B, available, c.pruneDb));
  const std::vector<int>& lags = ce.lags;
  const ChannelTrack& track = ce.track;
  const int B = ce.B, Nw = ce.Nw;
  res.noiseEstimate = ce.sigma2;
  const int Ks = track.taps;
  auto windowStart = [&](int64_t k) { return lay.probeStart(k) + B; };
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
  return su;
}

// Equalisation, block by block, with decision-directed passes (or once against
// the priors), from the set-up's stream st and estimates ce, which it changes.
// setup is the set-up's stage clock, stopped once the passes begin.
EqualizeOut equalizeFrom(const Checked& c, SymbolStream& st, ChannelEstimate& ce, EqualizeOut res,
                         const DynArray<cdouble>& priorMean, const DynArray<double>& priorVar,
                         stageclock::Scope& setup) {
  const FrameLayout& lay = c.lay;
  const int64_t dataLen = lay.dataLength;
  const int Q = static_cast<int>(lay.probeLength);
  const std::vector<int>& lags = ce.lags;
  ChannelTrack& track = ce.track;
  const int A = ce.A;

  // ---- equalisation, block by block, with decision-directed passes ---------------
  const Constellation& decider = *c.alphabet;
  // Set for the four phase points; denser alphabets need cleaner decisions.
  const double trackLimit = kTrackLimit * decider.decisionScale();
  BlockEqualizer equalizer(dataLen, Q, lags, A, ce.sigma2);
  // The probes' own snapshots stay fixed points of the track (coherent mode).
  DecisionTracker tracker(track, lags, lay, c.nBlocks, std::min<int64_t>(Q, dataLen));

  // Priors from outside (a decoder's soft symbols): the symbols' means and
  // variances replace the receiver's own decisions. The channel is estimated
  // again over the data blocks from the reliable ones, and each block is
  // equalised once against them; the output then depends on no symbol's own
  // prior (soft interference cancellation leaves the symbol out), as an
  // iterative receiver wants of what it hands back to the decoder.
  const bool priors = priorMean.numel() > 0;
  int passes = c.iterations;
  if (priors) {
    passes = 0;
    for (int64_t k = 1; k <= c.nBlocks; ++k)
      for (int64_t j = 0; j < dataLen; ++j) {
        const auto q = static_cast<int32_t>((k - 1) * dataLen + j);
        st.s(lay.dataStart(k) + j) = priorMean[q];
        st.v(lay.dataStart(k) + j) = priorVar[q];
      }
    if (!c.genie)
      for (int round = 0; round < kPriorRounds; ++round)
        tracker.retrack(track, st, [&](int64_t, int64_t a0, int64_t a1) {
          double vs = 0;
          for (int64_t n = a0; n < a1; ++n) vs += st.v(n);
          return vs <= kPriorTrackLimit * static_cast<double>(a1 - a0);
        });
  }

  // A block is settled once a pass that already cancelled interference with
  // its symbol means moved them by far less than its noise: a further pass
  // would see nearly the same means and only a refined channel. It keeps its
  // estimates from then on.
  std::vector<char> settled(static_cast<std::size_t>(c.nBlocks + 1), 0);
  std::vector<cdouble> before(static_cast<std::size_t>(dataLen));

  setup.stop();
  static const char* const kPassNames[] = {"equaliser: pass 1", "equaliser: pass 2", "equaliser: pass 3",
                                           "equaliser: pass 4", "equaliser: further passes"};
  for (int it = 0; it <= passes; ++it) {
    stageclock::Scope pass(kPassNames[std::min(it, 4)]);
    for (int64_t k = 1; k <= c.nBlocks; ++k) {
      if (settled[static_cast<std::size_t>(k)]) continue;
      equalizer.equalize(st, track, lay.dataStart(k), res.out.data() + (k - 1) * dataLen,
                         res.noiseVar.data() + (k - 1) * dataLen);
    }
    if (it == passes) break;
    // The next pass's symbol means, from this pass's estimates.
    for (int64_t k = 1; k <= c.nBlocks; ++k) {
      if (settled[static_cast<std::size_t>(k)]) continue;
      settled[static_cast<std::size_t>(k)] = symbolMeansFromEstimates(
          st, decider, lay.dataStart(k), dataLen, res.out.data() + (k - 1) * dataLen,
          res.noiseVar.data() + (k - 1) * dataLen, it >= 1, before);
    }
    if (c.genie) continue;
    tracker.retrack(track, st, [&](int64_t k, int64_t a0, int64_t a1) {
      // Decisions that are often wrong pull the estimate towards the noise.
      return res.noiseVar[static_cast<int32_t>((k - 1) * dataLen + (a0 + a1) / 2 - lay.dataStart(k))] <= trackLimit;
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

}  // namespace

EqualizeOut hfwEqualize(const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
                        const VarShapping& varShapping, const VarReceiver& varReceiver) {
  HFW_CALL("hfwEqualize");
  stageclock::Scope setup("equaliser: placement, taps, estimates");
  const Checked c = checkArguments(rx, frameStart, milstd, varShapping, varReceiver);
  std::optional<SymbolStream> st;
  SetUp su = setUp(c, rx, frameStart, milstd, varShapping, varReceiver, st);
  if (!su.ce) return std::move(su.res);
  return equalizeFrom(c, *st, *su.ce, std::move(su.res), varReceiver.priorMean, varReceiver.priorVar, setup);
}

namespace {

// A prepared set-up's copy of the stream. The thread keeps the arrays of the
// copies it has done with for the next set-up: link after link then reuses
// memory already mapped instead of faulting in fresh pages.
struct SavedStream {
  std::vector<cdouble> y, s;
  std::vector<double> v;
};

std::vector<SavedStream>& spareStreams() {
  static thread_local std::vector<SavedStream> spare;
  return spare;
}

}  // namespace

struct PreparedEqualizer::State {
  Checked c;
  SetUp su;       // its res without out and noiseVar, which each run makes anew (locked frames)
  int32_t nOut = 0;
  SavedStream saved;

  State() {
    std::vector<SavedStream>& spare = spareStreams();
    if (!spare.empty()) {
      saved = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~State() {
    std::vector<SavedStream>& spare = spareStreams();
    if (spare.size() < 2) spare.push_back(std::move(saved));
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

PreparedEqualizer::PreparedEqualizer(const DynArray<cdouble>& rx, double frameStart, const Milstd& milstd,
                                     const VarShapping& varShapping, const VarReceiver& varReceiver,
                                     const EqualizeHypothesis& hypothesis) {
  HFW_CALL("hfwEqualize");
  stageclock::Scope setup("equaliser: placement, taps, estimates");
  auto state = std::make_shared<State>();
  state->c = checkArguments(rx, frameStart, milstd, varShapping, varReceiver);
  std::optional<SymbolStream> st;
  state->su = setUp(state->c, rx, frameStart, milstd, varShapping, varReceiver, st, hypothesis);
  if (state->su.ce) {
    state->nOut = state->su.res.out.numel();
    state->su.res.out = DynArray<cdouble>();
    state->su.res.noiseVar = DynArray<double>();
    st->save(state->saved.y, state->saved.s, state->saved.v);
  }
  state_ = std::move(state);
}

bool PreparedEqualizer::windowMoved() const { return state_->su.windowMoved; }

EqualizeOut PreparedEqualizer::run(const DynArray<cdouble>& priorMean, const DynArray<double>& priorVar) const {
  HFW_CALL("hfwEqualize");
  stageclock::Scope setup("equaliser: placement, taps, estimates");
  const State& s = *state_;
  checkPriors(s.c, priorMean, priorVar);
  if (!s.su.ce) return s.su.res;
  EqualizeOut res = s.su.res;
  res.out = DynArray<cdouble>::column(s.nOut);
  res.noiseVar = DynArray<double>::column(s.nOut);
  SymbolStream st(s.saved.y, s.saved.s, s.saved.v);
  ChannelEstimate ce = *s.su.ce;
  return equalizeFrom(s.c, st, ce, std::move(res), priorMean, priorVar, setup);
}

}  // namespace hfw
