// Synchronisation: the channel's impairments, hfwAcquire, and the receiver
// that acquires and tracks them in the link.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chain/link.h"
#include "channel/resample.h"
#include "params/tables.h"
#include "receiver/acquire.h"
#include "receiver/acquire_search.h"
#include "receiver/probe_train.h"
#include "receiver_fixture.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"

namespace hfw {
namespace {

using namespace rx_fixture;
constexpr double kTwoPi = 6.283185307179586;

// A transmitted frame with noise before it, turned by a carrier offset,
// through the matched filter.
DynArray<cdouble> impaired(const Frame& f, int64_t lead, double hz, double EsNodB, uint32_t seed) {
  DynArray<cdouble> y = DynArray<cdouble>::column(f.shaped.numel() + static_cast<int32_t>(lead) + 4000);
  const double fs = 19200.0 * f.vs.oversamplingFactor;
  for (int32_t k = 0; k < f.shaped.numel(); ++k)
    y[k + static_cast<int32_t>(lead)] = f.shaped[k] * std::polar(1.0, kTwoPi * hz * k / fs);
  addNoise(y, EsNodB, seed);
  return hfwMatchShaper(y, f.vs).out;
}

TEST(Acquire, FindsThePreambleAnywhereAndReadsItsWid) {
  struct Case {
    const char* mode;
    int64_t lead;
    double hz, EsNodB;
  };
  const Case cases[] = {{"short", 0, 0, 10}, {"long", 7777, 63.7, 3}, {"ultrashort", 123, -74.5, 0}, {"medium", 40001, 12.25, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " offset " + std::to_string(c.hz));
    Frame f = makeFrame(c.mode, 1, 5);
    const DynArray<cdouble> mf = impaired(f, c.lead, c.hz, c.EsNodB, 11);
    const AcquireOut a = hfwAcquire(mf, f.vs, VarAcquire{});
    ASSERT_EQ(a.found, 1);
    // Both filters delay the first symbol by 2 D L samples.
    EXPECT_NEAR(a.start, static_cast<double>(1 + 2 * 6 * 5 + c.lead), 1);
    // Cramer-Rao bound over the 4608 preamble symbols at 0 dB: 0.024 Hz; a
    // fifteenth of a hertz leaves the probes (7.8 a second) far apart.
    EXPECT_NEAR(a.frequencyOffset, c.hz, 0.07);
    EXPECT_EQ(a.modointer, c.mode);
    EXPECT_EQ(a.codLength, 7);
    EXPECT_EQ(a.waveform, 6);
    EXPECT_EQ(a.widParity, 1);
    EXPECT_EQ(a.count, 0);
    EXPECT_GT(a.probeFit, 0.3);  // SNR / (1 + SNR) of the path: 0.5 at 0 dB
    EXPECT_NEAR(a.snrdB, c.EsNodB, 1.0);
  }
}

// The coarse search against its metric written out in double at every
// offset: the same strongest candidate and the same largest metric, for every
// segment length, both subsection lengths and several samples per symbol,
// on signals long enough to pass the search's buffers round several times.
TEST(Acquire, CoarseSearchMatchesItsMetricAtEveryOffset) {
  struct Case {
    int64_t L;
    int G, nFixa;
  };
  const Case cases[] = {{1, 64, 9}, {2, 32, 9}, {1, 16, 9}, {3, 16, 1}, {5, 64, 1}};
  std::vector<cdouble> pn(256);
  preambleWalshSymbol(0, 0, pn.data());
  for (const Case& c : cases) {
    SCOPED_TRACE("L " + std::to_string(c.L) + " G " + std::to_string(c.G) + " N_fixa " + std::to_string(c.nFixa));
    const int* dibits = preambleFixedDibits(c.nFixa);
    const int nf = 256 * c.nFixa, J = nf / c.G;
    std::vector<cdouble> sub(static_cast<std::size_t>(nf));
    for (int i = 0; i < c.nFixa; ++i) preambleWalshSymbol(0, dibits[i], sub.data() + 256 * i);
    const int64_t T = 3 * (256 * (c.nFixa - 1) * c.L + 1024) + 777;
    const int64_t n = T + (nf - 1) * c.L, at = T / 2 + 5;
    DynArray<cdouble> x = DynArray<cdouble>::column(static_cast<int32_t>(n));
    std::mt19937 g(5);
    std::normal_distribution<double> N(0, 0.7);
    for (int32_t k = 0; k < x.numel(); ++k) x[k] = cdouble(N(g), N(g));
    for (int m = 0; m < nf; ++m) x[static_cast<int32_t>(at + m * c.L)] += sub[m] * std::polar(1.0, 0.01 * m);

    int64_t best = -1;
    double bestAbs = 0, topRho = 0;
    for (int64_t t = 0; t < T; ++t) {
      cdouble d = 0, prev = 0;
      double e = 0;
      for (int j = 0; j < J; ++j) {
        cdouble s = 0;
        for (int m = j * c.G; m < (j + 1) * c.G; ++m) s += x[static_cast<int32_t>(t + m * c.L)] * std::conj(sub[m]);
        e += std::norm(s);
        if (j > 0) d += s * std::conj(prev);
        prev = s;
      }
      const double rho = std::abs(d) / (e * (J - 1) / J);
      topRho = std::max(topRho, rho);
      if (rho >= kAcquireThreshold && std::abs(d) > bestAbs) {
        bestAbs = std::abs(d);
        best = t;
      }
    }
    ASSERT_EQ(best, at);
    const receiver::PreambleCandidate r =
        receiver::searchFixedSubsection(x, c.L, c.G, pn.data(), dibits, c.nFixa, kAcquireThreshold);
    EXPECT_EQ(r.best, best);
    EXPECT_NEAR(r.bestAbs, bestAbs, 1e-4 * bestAbs);
    EXPECT_NEAR(r.topRho, topRho, 1e-4 * topRho);
  }
}

TEST(Acquire, NoiseAloneIsNoLock) {
  VarShapping vs{0.35, 6, 5};
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    DynArray<cdouble> y = DynArray<cdouble>::column(96000);  // one second
    addNoise(y, 0, seed);
    const AcquireOut a = hfwAcquire(hfwMatchShaper(y, vs).out, vs, VarAcquire{});
    EXPECT_EQ(a.found, 0) << "seed " << seed;
    EXPECT_LT(a.metric, kAcquireThreshold + 0.3);
  }
}

TEST(ProbeTrain, FindsAFrameWhosePreambleIsSilentAndNothingInNoise) {
  // A long frame with its preamble silent, 0.3 s into the capture, the
  // carrier 60 Hz off, Es/N0 0 dB: the train of probes places the frame's
  // first symbol to within a symbol and gives the carrier, or the carrier a
  // probe's period (19200 / 144 Hz) away with the frame a symbol away (the
  // probe cannot tell these apart). The same capture without the frame
  // finds nothing.
  Frame f = makeFrame("long", 1, 5);
  const FrameLayout lay{static_cast<int64_t>(f.milstd.preambleLength), static_cast<int64_t>(f.milstd.probeLength),
                        static_cast<int64_t>(f.milstd.dataLength)};
  const int64_t nBlocks = static_cast<int64_t>(f.milstd.dataFramesPerInter);
  for (int32_t k = 0; k < static_cast<int32_t>(f.milstd.preambleLength * 5); ++k) f.shaped[k] = 0;
  const int64_t lead = 28800;
  const DynArray<cdouble> y = impaired(f, lead, 60, 0, 21);
  const receiver::ProbeTrainLock t = receiver::findProbeTrain(y, 5, f.milstd.probeFrame, lay, nBlocks, 19200, 90, 0);
  ASSERT_TRUE(t.found);
  EXPECT_GT(t.metric, 0.9);
  EXPECT_NEAR(t.ambiguityHz, 19200.0 / 144, 1e-9);
  const double wrap = std::round((t.frequencyOffset - 60) / t.ambiguityHz);
  EXPECT_NEAR(t.frequencyOffset - wrap * t.ambiguityHz, 60, 0.5);
  EXPECT_NEAR(static_cast<double>(t.frameStart), static_cast<double>(lead + 61), 6);

  Frame quiet = f;
  std::fill(quiet.shaped.begin(), quiet.shaped.end(), cdouble(0));
  const receiver::ProbeTrainLock n = receiver::findProbeTrain(impaired(quiet, lead, 60, 0, 21), 5, f.milstd.probeFrame,
                                                              lay, nBlocks, 19200, 90, 0);
  EXPECT_FALSE(n.found);
  EXPECT_LT(n.metric, receiver::kProbeTrainThreshold);
}

TEST(Acquire, BadInputNamesTheField) {
  VarShapping vs{0.35, 6, 5};
  const DynArray<cdouble> y = DynArray<cdouble>::column(1000);
  struct Bad {
    VarAcquire va;
    const char* text;
  };
  const Bad bad[] = {{{0, 75, 9}, "field 'symbolRate'"},
                     {{19200, 0, 9}, "field 'searchHz'"},
                     {{19200, 401, 9}, "at most symbolRate/48 = 400"},
                     {{19200, 75, 3}, "field 'N_fixa'"}};
  for (const Bad& b : bad) {
    try {
      hfwAcquire(y, vs, b.va);
      ADD_FAILURE() << b.text;
    } catch (const RunError& e) {
      EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos) << e.what();
    }
  }
  DynArray<cdouble> nan = y;
  nan[5] = cdouble(NAN, 0);
  EXPECT_THROW(hfwAcquire(nan, vs, VarAcquire{}), RunError);
  // Too short to hold the fixed subsection: no lock, no error.
  EXPECT_EQ(hfwAcquire(y, vs, VarAcquire{}).found, 0);
}

TEST(Impairments, ClockResamplingIsBandLimitedInterpolation) {
  // A tone inside the signal's band, sampled by a clock 1000 ppm fast.
  const int32_t n = 4000;
  DynArray<cdouble> x = DynArray<cdouble>::column(n);
  const double w = 0.3;  // radians per sample
  for (int32_t k = 0; k < n; ++k) x[k] = std::polar(1.0, w * k);
  const DynArray<cdouble> y = resampleClock(x, 1000);
  EXPECT_EQ(y.numel(), static_cast<int32_t>(std::floor((n - 1) * 1.001)) + 1);
  double worst = 0;
  for (int32_t k = 100; k < y.numel() - 100; ++k)
    worst = std::max(worst, std::abs(y[k] - std::polar(1.0, w * k / 1.001)));
  EXPECT_LT(worst, 1e-4);
}

chain::LinkResult link(chain::LinkConfig c, chain::LinkRecords* keep = nullptr) {
  NativeHost host;
  return chain::runLink(c, host, keep);
}

TEST(SyncInTheLink, CoherentReceiverAcquiresAndTracks) {
  // White noise, long interleaver: offset, drift, clock and a start in noise
  // together; the receiver decodes, and its tracks say what it followed.
  chain::LinkConfig c;
  c.modointer = "long";
  c.receiver = "coherent";
  c.EsNodB = 8;
  c.frequencyOffset = -60;
  c.frequencyDrift = 1;
  c.clockOffset = 100;
  c.startDelay = 0.4;
  c.tailSeconds = 0.1;
  chain::LinkRecords rec;
  const chain::LinkResult r = link(c, &rec);
  EXPECT_EQ(r.acquisition.found, 1);
  EXPECT_NEAR(r.acquisition.frequencyOffset, -60, 0.5);  // the preamble's offset (drift barely begun)
  EXPECT_EQ(r.decodedBer, 0);
  EXPECT_EQ(r.stages[chain::LinkResult::kDataBits].compared, r.stages[chain::LinkResult::kDataBits].nTransmitted);
  EXPECT_NEAR(rec.equalizer.clockOffset, 100, 2);
  // The drift seen as the residual offset growing 1 Hz a second.
  const DynArray<double>& ft = rec.equalizer.frequencyTrack;
  ASSERT_GT(ft.numel(), 40);
  const double seconds = (ft.numel() - 1) * 2448 / 19200.0;
  EXPECT_NEAR((ft[ft.numel() - 1] - ft[0]) / seconds, 1.0, 0.2);

  // The genie undoes the same impairments exactly; the hard receiver, which
  // assumes a synchronous link, loses the frame.
  c.receiver = "genie";
  EXPECT_EQ(link(c).decodedBer, 0);
  c.receiver = "hard";
  EXPECT_GT(link(c).decodedBer, 0.2);
}

TEST(SyncInTheLink, DrawsArePerLinkAndReproducible) {
  chain::LinkConfig c;
  c.frequencyOffsetRange = 75;
  c.clockOffsetRange = 100;
  c.startDelayRange = 0.5;
  c.channelSeed = 9;
  const chain::Impairments a = chain::drawImpairments(c), b = chain::drawImpairments(c);
  EXPECT_EQ(a.frequencyOffset, b.frequencyOffset);
  EXPECT_LE(std::abs(a.frequencyOffset), 75);
  EXPECT_LE(std::abs(a.clockOffset), 100);
  EXPECT_GE(a.startDelay, 0);
  EXPECT_LE(a.startDelay, 0.5);
  c.seed = 2;
  EXPECT_NE(chain::drawImpairments(c).frequencyOffset, a.frequencyOffset);
}

TEST(SyncInTheLink, ReceiverWithoutImpairmentsStillDecodesPoor) {
  // Ultrashort has two probes: a line through two delays always fits, and
  // once took a clock of 10 000 ppm from the fading; the delayed path is the
  // stronger at acquisition here.
  for (const char* mode : {"ultrashort", "short"}) {
    SCOPED_TRACE(mode);
    chain::LinkConfig c;
    c.modointer = mode;
    c.channel = "poor";
    c.receiver = "coherent";
    c.EsNodB = 15;
    chain::LinkRecords rec;
    const chain::LinkResult r = link(c, &rec);
    EXPECT_EQ(r.acquisition.found, 1);
    EXPECT_EQ(r.decodedBer, 0);
    EXPECT_EQ(rec.equalizer.clockOffset, 0);
    EXPECT_FALSE(r.retried);  // a clean frame is not equalised twice
  }
}

// A long-interleaver link through 'poor' at 11.07 dB Es/N0 with the coherent
// receiver: the links below that acquisition or the clock once lost.
chain::LinkConfig poorLink(double seed, double channelSeed) {
  chain::LinkConfig c;
  c.modointer = "long";
  c.channel = "poor";
  c.receiver = "coherent";
  c.EsNodB = 11.07;
  c.seed = seed;
  c.channelSeed = channelSeed;
  return c;
}

TEST(SyncInTheLink, FadeOverTheWidOrProbeKeepsTheLock) {
  // 'poor' at 10.1 dB SNR, links whose strongest path faded over the WID or
  // the first probe: read on that path alone, the WID came out wrong or the
  // probe fit 0.01-0.04, and the block was lost (or, at the signal's head,
  // left to the frame search). Read on every path they confirm and decode.
  struct Case {
    double seed, channelSeed, startDelayRange;
  };
  const Case cases[] = {{85, 1085, 0}, {820059553, 502982248, 0.5}, {3017992037, 3323972051, 0.5}};
  for (const Case& k : cases) {
    SCOPED_TRACE("seed " + std::to_string(k.seed));
    chain::LinkConfig c = poorLink(k.seed, k.channelSeed);
    c.startDelayRange = k.startDelayRange;
    const chain::LinkResult r = link(c);
    EXPECT_EQ(r.acquisition.found, 1);
    EXPECT_EQ(r.acquisition.widParity, 1);
    EXPECT_GT(r.acquisition.probeFit, 0.3);
    EXPECT_EQ(r.decodedBer, 0);
  }
}

TEST(SyncInTheLink, EarlierPathBeforeTheWindowDecodes) {
  // 'poor' links acquired on the later path, whose preamble also showed a
  // sidelobe 116 symbols on: the window the probes read left the earlier
  // path out, the probe's period showed it 106 symbols late, and the block
  // was lost (decoded BER 0.5, equaliser's MER 2.5-3.4 dB) where the genie
  // decodes. K 9 at 9.97 dB with two rounds of feedback; K 7 at 10.97 dB
  // without.
  struct Case {
    double seed, channelSeed, EsNodB, codLength, turbo;
  };
  const Case cases[] = {{1049129057, 3015108212, 9.96910013, 9, 2}, {364412065, 300038467, 10.969100130080564, 7, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE("seed " + std::to_string(k.seed));
    chain::LinkConfig c = poorLink(k.seed, k.channelSeed);
    c.EsNodB = k.EsNodB;
    c.codLength = k.codLength;
    c.turbo = k.turbo;
    chain::LinkRecords rec;
    const chain::LinkResult r = link(c, &rec);
    EXPECT_GT(rec.equalizer.mer, 6);
    EXPECT_LT(r.decodedBer, 1e-3);
  }
}

TEST(SyncInTheLink, BadFrameRetriedWithTheWindowSlid) {
  // 'poor' at 11.1 dB SNR, long, K 7, no feedback: acquisition placed the
  // window of taps on a path the preamble showed while the other lay just
  // outside it (missed whole: MER -2.6 dB, decoded BER 0.498; or cut at the
  // window's edge: MER 4.2 dB, 0.156), where the genie decodes. Judged by its
  // MER, the frame is equalised again with the window slid to where the
  // probes fit best, and decodes.
  const double seeds[][2] = {{229946614, 2412676879}, {3241516613, 33476758}};
  for (const auto& k : seeds) {
    SCOPED_TRACE("seed " + std::to_string(k[0]));
    chain::LinkConfig c = poorLink(k[0], k[1]);
    c.EsNodB = 11.1 + 10 * std::log10(1.25);
    const chain::LinkResult r = link(c);
    EXPECT_TRUE(r.retried);
    EXPECT_TRUE(r.retryKept);
    EXPECT_GT(r.equalizerMerdB, 7.5);
    EXPECT_EQ(r.decodedBer, 0);
  }
}

TEST(SyncInTheLink, PreambleInAFadeFoundFromTheProbes) {
  // 'poor' at 10.1 dB SNR with all four impairments (carrier -74.4 Hz,
  // drift -0.75 Hz/s, clock +71 ppm, 0.43 s of noise first): the preamble
  // lies in a fade and no candidate reaches the metric; the block was
  // erased. The train of probes finds the frame, and of the carriers it
  // cannot tell apart the equaliser's MER picks the right one. In the second
  // draw (carrier -50.5 Hz, clock -74 ppm, start 0.18 s) the preamble's window
  // missed the earlier path at the right carrier (MER -37 dB), so the twin
  // 133 Hz away won with 5.3 dB and the block was lost; judged by the better
  // of its two windows the right carrier gives 9.1 dB.
  for (const auto& [seed, channelSeed] : {std::pair<double, double>{3830118212, 2108024659}, {2457226804, 2259871586}}) {
    SCOPED_TRACE(std::to_string(seed));
    chain::LinkConfig c = poorLink(seed, channelSeed);
    c.turbo = 2;
    c.frequencyOffsetRange = 75;
    c.frequencyDriftRange = 1;
    c.clockOffsetRange = 100;
    c.startDelayRange = 0.5;
    const chain::LinkResult r = link(c);
    EXPECT_EQ(r.acquisition.found, 0);
    EXPECT_TRUE(r.frameFromProbes);
    EXPECT_GT(r.probeTrainMetric, 0.9);
    EXPECT_EQ(r.decodedBer, 0);
  }
}

TEST(SyncInTheLink, ClockFollowedOnFadingPaths) {
  // 'poor' at 10.1 dB SNR: the delay profile's centre jumps between the paths
  // as they fade; the slides between probes do not. A -100 ppm clock lost
  // this block before (decoded BER 0.49); a synchronous link takes no clock
  // (this one once took 2.4 ppm of noise and doubled its errors).
  struct Case {
    double seed, channelSeed, ppm, worst;
  };
  const Case cases[] = {{3, 4, -100, 2e-4}, {3, 4, 30, 2e-4}, {1485397999, 2336428920, 0, 5e-3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.ppm) + " ppm");
    chain::LinkConfig c = poorLink(k.seed, k.channelSeed);
    c.clockOffset = k.ppm;
    if (k.ppm == 0) c.turbo = 2;
    const chain::LinkResult r = link(c);
    EXPECT_NEAR(r.clockEstimate, k.ppm, 2);
    if (k.ppm == 0) {
      EXPECT_EQ(r.clockEstimate, 0);
    }
    EXPECT_LT(r.decodedBer, k.worst);
  }
}

TEST(SyncInTheLink, CarrierSlipRetriedWithoutTracking) {
  // 'poor' at 9.1 dB SNR, synchronous: the carrier followed from the probes
  // slipped across a deep fade and rotated whole intervals of decisions (the
  // equaliser's own MER 4.9 dB, against the symbols sent -4 dB; decoded BER
  // 0.5 where the genie has no error). With no clock taken the third
  // hypothesis follows no carrier, and its MER (7 dB) wins.
  chain::LinkConfig c = poorLink(3226844111, 262577956);
  c.EsNodB = 10.0691;
  const chain::LinkResult r = link(c);
  EXPECT_TRUE(r.retried);
  EXPECT_TRUE(r.retryKept);
  EXPECT_GT(r.equalizerMerdB, 6);
  EXPECT_LT(r.decodedBer, 1e-3);
}

TEST(SyncInTheLink, OnePathClockAndTimingAreTaken) {
  // White noise: one path, whose delay cannot jump, so the probes' delays lie
  // on the clock's line. A clock of a few ppm slides a long frame by half a
  // symbol; it went untaken (the slides' own error overstated it twentyfold)
  // and cost 0.6 dB of MER. A burst starting between two samples, with a
  // clock taken from its start, left the path between taps: 0.3 dB. A
  // synchronous link takes no clock.
  chain::LinkConfig c;
  c.modointer = "long";
  c.receiver = "coherent";
  c.EsNodB = 6.97;
  c.seed = 3051897674;
  c.channelSeed = 3496847641;
  const chain::LinkResult sync = link(c);
  EXPECT_LT(std::abs(sync.clockEstimate), 0.5);
  struct Case {
    double ppm, startDelay;
  };
  for (const Case& k : {Case{-3.2, 0}, Case{2, 0}, Case{-1, 0}, Case{-85.045, 0.175}, Case{30, 0.4}}) {
    SCOPED_TRACE(std::to_string(k.ppm) + " ppm, start " + std::to_string(k.startDelay) + " s");
    c.clockOffset = k.ppm;
    c.startDelay = k.startDelay;
    const chain::LinkResult r = link(c);
    EXPECT_NEAR(r.clockEstimate, k.ppm, 0.3);
    EXPECT_GT(r.equalizerMerdB, sync.equalizerMerdB - 0.1);
  }
}

}  // namespace
}  // namespace hfw
