#include "chain/link.h"

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "channel/hf_channel.h"
#include "fec/tail_biting.h"
#include "framesync/frame_lock.h"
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

FadingSimOut awgnChannel(const DynArray<cdouble>& x, double EsNodB, double seed, Host& host) {
  const int32_t n = x.numel();
  const double P = std::pow(10.0, EsNodB / 10);
  const double sigma = std::sqrt((1 / P) / 2);
  stageclock::Scope clock("channel: white noise");
  RngGuard guard(host, seed);
  const DynArray<double> A = host.randn(n, 1);
  const DynArray<double> B = host.randn(n, 1);
  guard.restore();

  FadingSimOut ch;
  ch.raios = DynArray<cdouble>::matrix(0, 2);
  ch.WattersonOutAwgnIn = x;
  ch.noise = DynArray<cdouble>::column(n);
  ch.AwgnOut = DynArray<cdouble>::column(n);
  for (int32_t k = 0; k < n; ++k) {
    const cdouble w(A[k] * sigma, B[k] * sigma);
    ch.noise[k] = w;
    ch.AwgnOut[k] = x[k] + w;
  }
  return ch;
}

LinkResult runLink(const LinkConfig& config, Host& host, LinkRecords* keep) {
  LinkResult r;
  r.config = checkConfig(config);
  const LinkConfig& c = r.config;
  r.seconds.fill(std::numeric_limits<double>::quiet_NaN());
  const auto start = Clock::now();

  LinkRecords local;
  LinkRecords& rec = keep ? *keep : local;
  rec.varmilstd = VarMilstd{.modointer = c.modointer,
                            .M = c.M,
                            .N_tlc = c.N_tlc,
                            .N_fixa = c.N_fixa,
                            .codLength = c.codLength,
                            .nFrames = c.nframe,
                            .seed = c.seed};
  rec.varShapping = VarShapping{.rolloffFactor = c.rolloffFactor,
                                .pulseDelay = c.pulseDelay,
                                .oversamplingFactor = c.oversamplingFactor};
  const VarShapping& vs = rec.varShapping;
  const bool fading = pathDelay(c.channel).has_value();
  const HFProfile* hf = hfProfileOf(c.channel);
  rec.varWatterson = fading ? VarWatterson{c.channel, c.EsNodB, *c.channelSeed} : VarWatterson{};

  auto t = Clock::now();
  rec.milstd = hfwModeSetup(rec.varmilstd);
  r.seconds[kModeSetup] = since(t);
  const Milstd& m = rec.milstd;

  t = Clock::now();
  rec.tx = hfwSender(m, c.nframe, c.seed, host);
  r.seconds[kSender] = since(t);

  t = Clock::now();
  rec.shaper = hfwPulseShaper(rec.tx.MultiplexOut, vs);
  r.seconds[kPulseShaper] = since(t);
  r.samples = rec.shaper.out.numel();

  t = Clock::now();
  if (fading) {
    rec.channel = hfwFadingSim(rec.shaper.out, rec.varWatterson, vs, host);
  } else if (hf != nullptr) {
    // hfwHFChannel at the waveform's own rate, its record carried in the
    // link's channel record: taps as raios, the second path's delay and the
    // first path's spread as RER and ED.
    VarHF v;
    v.profile = hf->name;
    v.symbolRate = m.symbolRate;
    v.EsNodB = c.EsNodB;
    v.seed = *c.channelSeed;
    HFChannelOut o = hfwHFChannel(rec.shaper.out, v, vs, host);
    FadingSimOut ch;
    ch.raios = std::move(o.taps);
    ch.RER = o.paths.rows() > 1 ? o.paths(1, 0) : 0.0;
    ch.ED = o.paths(0, 2);
    ch.WattersonOutAwgnIn = std::move(o.faded);
    ch.noise = std::move(o.noise);
    ch.AwgnOut = std::move(o.out);
    rec.channel = std::move(ch);
  } else if (c.channel == "awgn") {
    rec.channel = awgnChannel(rec.shaper.out, c.EsNodB, *c.channelSeed, host);
  } else {  // "none"
    FadingSimOut pass;
    pass.raios = DynArray<cdouble>::matrix(0, 2);
    pass.WattersonOutAwgnIn = rec.shaper.out;
    pass.noise = DynArray<cdouble>::column(rec.shaper.out.numel());
    pass.AwgnOut = rec.shaper.out;
    rec.channel = std::move(pass);
  }
  r.seconds[kChannel] = since(t);
  if (!keep) {
    // Nothing downstream reads these; a sweep thread holds less at once.
    rec.shaper.out = DynArray<cdouble>();
    if (c.receiver != "genie") rec.channel.raios = DynArray<cdouble>();
    rec.channel.WattersonOutAwgnIn = DynArray<cdouble>();
    rec.channel.noise = DynArray<cdouble>();
  }

  t = Clock::now();
  rec.matched = hfwMatchShaper(rec.channel.AwgnOut, vs);
  r.seconds[kMatchShaper] = since(t);
  if (!keep) rec.channel.AwgnOut = DynArray<cdouble>();

  t = Clock::now();
  rec.frameStart = hfwFrameLock(rec.matched.out, m, vs);
  r.seconds[kFrameLock] = since(t);
  r.expectedStart = static_cast<int64_t>(2 * c.oversamplingFactor * c.pulseDelay + 1);
  if (rec.frameStart.numel() > 0) r.frameStart = static_cast<int64_t>(rec.frameStart[0]);
  r.frameOk = r.frameStart && *r.frameStart == r.expectedStart;
  r.pathStarts = {r.expectedStart, r.expectedStart};
  r.pathCount = 1;
  if (fading) {
    // The channel's own rounding of the delay to samples (whole here: the
    // configuration check makes sure of it).
    r.pathStarts[1] = r.expectedStart + static_cast<int64_t>(std::llround(*pathDelay(c.channel) * 2400 * c.oversamplingFactor));
    r.pathCount = 2;
  } else if (hf != nullptr && hf->numPaths == 2) {
    // Delays that are not whole samples begin at the nearest sample.
    r.pathStarts[1] = r.expectedStart + static_cast<int64_t>(std::llround(hf->paths[1].delay * m.symbolRate * c.oversamplingFactor));
    r.pathCount = 2;
  }
  locateFrameStart(r, c.oversamplingFactor);

  if (c.receiver != "hard") {
    // The receiver places the frame itself from the coarse start (the
    // expected one when the search found none).
    t = Clock::now();
    VarReceiver vr;
    vr.mode = c.receiver == "genie" ? "genie" : "coherent";
    if (vr.mode == "genie") {
      if (fading) {
        vr.taps = std::move(rec.channel.raios);
        vr.delays = DynArray<double>::columnOf({0.0, *pathDelay(c.channel)});
        vr.channelSymbolRate = 2400;  // the channel block's time base
      } else if (hf != nullptr && hf->numPaths > 0 && rec.channel.raios.numel() > 0) {
        vr.taps = std::move(rec.channel.raios);  // hfwHFChannel's taps, at the waveform's rate
        vr.delays = DynArray<double>::column(hf->numPaths);
        for (int p = 0; p < hf->numPaths; ++p) vr.delays[p] = hf->paths[p].delay;
        vr.channelSymbolRate = m.symbolRate;
      } else {  // one undelayed path of unit gain
        vr.taps = DynArray<cdouble>::matrix(1, 1);
        vr.taps[0] = 1.0;
        vr.delays = DynArray<double>::columnOf({0.0});
      }
    }
    const double coarse = r.frameStart ? static_cast<double>(*r.frameStart) : static_cast<double>(r.expectedStart);
    const int64_t il = static_cast<int64_t>(m.interLength);
    int64_t nWhole = 0;
    auto equaliseAndDemap = [&] {
      rec.equalizer = hfwEqualize(rec.matched.out, coarse, m, vs, vr);
      rec.soft = hfwSoftDemap(rec.equalizer.out, rec.equalizer.noiseVar, m);
      const DynArray<double>& llr = rec.soft.llr;
      nWhole = il > 0 ? llr.numel() / il * il : 0;
      if (nWhole > 0) {
        auto whole = DynArray<double>::column(static_cast<int32_t>(nWhole));
        std::copy(llr.begin(), llr.begin() + nWhole, whole.begin());
        rec.llr = hfwUnshuffle(whole, m).out;
      }
    };
    equaliseAndDemap();
    r.locked = rec.equalizer.locked != 0;
    // Decoder feedback: the extrinsic ratios of the coded bits go back to
    // transmit order (received bit j of a block is encoder bit interTable(j)),
    // become soft symbols, and the equaliser works again against them.
    for (int round = 0; round < static_cast<int>(c.turbo) && r.locked && nWhole > 0; ++round) {
      const DecodeOut fb = decodeBlocks(rec.llr, m, DecodeParts::kExtrinsic);
      const int32_t W = static_cast<int32_t>(il);
      auto prior = DynArray<double>::column(rec.soft.llr.numel());
      std::fill(prior.begin(), prior.end(), 0.0);  // bits beyond the last whole block: no prior
      for (int64_t b = 0; b < nWhole / il; ++b)
        for (int32_t j = 0; j < W; ++j)
          prior[static_cast<int32_t>(b * il + j)] =
              fb.llrOut[static_cast<int32_t>(b * il + static_cast<int64_t>(m.interTable[j]) - 1)];
      const int32_t nSym = rec.equalizer.out.numel();
      vr.priorMean = DynArray<cdouble>::column(nSym);
      vr.priorVar = DynArray<double>::column(nSym);
      softSymbols(prior.data(), nSym, m, vr.priorMean.data(), vr.priorVar.data());
      equaliseAndDemap();
    }
    if (keep && vr.mode == "genie" && vr.taps.numel() > 1) rec.channel.raios = std::move(vr.taps);
    r.equalizerMerdB = rec.equalizer.mer;
    rec.extract.out = rec.equalizer.out;
    rec.demod = hfwBitRecover(rec.equalizer.out, m);  // the signs of the LLRs
    if (nWhole > 0) {
      rec.unshuffle.out = DynArray<double>::column(rec.llr.numel());
      for (int32_t i = 0; i < rec.llr.numel(); ++i) rec.unshuffle.out[i] = rec.llr[i] < 0 ? 1.0 : 0.0;
    }
    r.receiverSeconds = since(t);
  } else if (r.frameStart) {
    t = Clock::now();
    rec.timing = hfwTimingPick(rec.matched.out, rec.frameStart[0], vs);
    r.seconds[kTimingPick] = since(t);
    t = Clock::now();
    rec.extract = hfwDataExtract(rec.timing.out, m);
    r.seconds[kDataExtract] = since(t);
    t = Clock::now();
    rec.demod = hfwBitRecover(rec.extract.out, m);
    r.seconds[kBitRecover] = since(t);
    // The deinterleaver takes whole interleaver blocks; bits beyond the last
    // whole block cannot be put back in order and are left out.
    t = Clock::now();
    const DynArray<double>& bits = rec.demod.DemapOut;
    const int64_t il = static_cast<int64_t>(m.interLength);
    const int64_t nWhole = il > 0 ? bits.numel() / il * il : 0;
    if (nWhole > 0) {
      if (nWhole == bits.numel()) {
        rec.unshuffle = hfwUnshuffle(bits, m);
      } else {
        auto whole = DynArray<double>::column(static_cast<int32_t>(nWhole));
        std::copy(bits.begin(), bits.begin() + nWhole, whole.begin());
        rec.unshuffle = hfwUnshuffle(whole, m);
      }
    }
    r.seconds[kUnshuffle] = since(t);
  }
  if (!keep) rec.matched.out = DynArray<cdouble>();

  // Decoding: the LLRs in encoder order, or the hard bits as 1 - 2b.
  t = Clock::now();
  {
    DynArray<double> in;
    if (c.receiver != "hard") {
      in = std::move(rec.llr);
    } else {
      in = DynArray<double>::column(rec.unshuffle.out.numel());
      for (int32_t i = 0; i < in.numel(); ++i) in[i] = 1 - 2 * rec.unshuffle.out[i];
    }
    if (in.numel() > 0) rec.decoded = decodeBlocks(in, m, DecodeParts::kDecisions);
    if (keep) rec.llr = std::move(in);
  }
  r.decodeSeconds = since(t);
  r.totalSeconds = since(start);

  // The demodulator decides among 2^bitsToSym phases; the transmitter numbers
  // the points of the full constellation. The mapped numbers are expressed in
  // the decision's phase steps so that the two compare directly.
  const double scale =
      m.bitsToSym <= 3 ? std::pow(2.0, m.bitsToSym) / static_cast<double>(m.constellation.numel()) : 1.0;
  r.stages[LinkResult::kSymbols] = compareStage("symbols", "DemodOutDemapIn", "MapOutScrambIn", rec.demod.DemodOutDemapIn,
                             rec.tx.MapOutScrambIn, [scale](double v) { return v * scale; });
  auto same = [](double v) { return v; };
  r.stages[LinkResult::kBits] = compareStage("bits", "DemapOut", "InterOutMapIn", rec.demod.DemapOut, rec.tx.InterOutMapIn, same);
  r.stages[LinkResult::kCodedBits] =
      compareStage("coded bits", "out", "CodOutInterIn", rec.unshuffle.out, rec.tx.CodOutInterIn, same);
  r.ber = r.stages[LinkResult::kCodedBits].rate;
  r.stages[LinkResult::kDataBits] = compareStage("data bits", "decoded", "BitInCodIn", rec.decoded.bits, rec.tx.BitInCodIn, same);
  r.decodedBer = r.stages[LinkResult::kDataBits].rate;
  const DecodedErrors de =
      countDecodedErrors(rec.decoded.bits, rec.tx.BitInCodIn, static_cast<int32_t>(m.inputBitsPerInter),
                         static_cast<int>(m.codLength));
  r.decodedEvents = de.events;
  r.blocks = de.blocks;
  r.blockErrors = de.blockErrors;
  r.symbols = rec.tx.MultiplexOut.numel();
  r.signalSeconds = static_cast<double>(r.symbols) / (fading ? 2400.0 : m.symbolRate);

  const int64_t n = std::min<int64_t>(rec.extract.out.numel(), rec.tx.ComplexPSKSymbols.numel());
  double es = 0, ee = 0;
  for (int64_t i = 0; i < n; ++i) {
    const cdouble s = rec.tx.ComplexPSKSymbols[i];
    es += std::norm(s);
    ee += std::norm(rec.extract.out[i] - s);
  }
  r.merdB = 10 * std::log10(es / ee);
  return r;
}

}  // namespace hfw::chain
