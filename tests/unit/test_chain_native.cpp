// The native link driver: a whole link from configuration to coded bits, and
// the sweep's seed rule.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <optional>
#include <random>
#include <string>

#include "chain/link.h"
#include "chain/sweep.h"
#include "chain/sweep_run.h"
#include "runtime/native_host.h"

namespace {

using namespace hfw;
using namespace hfw::chain;

LinkConfig small(const char* channel, double EsNodB, double seed) {
  LinkConfig c;
  c.modointer = "ultrashort";
  c.channel = channel;
  c.EsNodB = EsNodB;
  c.seed = seed;
  return c;
}

TEST(ChainLink, NoiselessLinkHasNoErrorsInAnyStage) {
  for (const char* mode : {"ultrashort", "long"}) {
    LinkConfig c = small("none", 10, 3);
    c.modointer = mode;
    c.codLength = 9;
    c.oversamplingFactor = 2;
    c.pulseDelay = 3;
    NativeHost host;
    const LinkResult r = runLink(c, host);
    ASSERT_TRUE(r.frameStart.has_value()) << mode;
    EXPECT_EQ(*r.frameStart, 2 * 2 * 3 + 1);
    EXPECT_TRUE(r.frameOk);
    for (const auto& s : r.stages) {
      EXPECT_EQ(s.errors, 0) << mode << ": " << s.name;
      EXPECT_EQ(s.compared, s.nTransmitted) << mode << ": " << s.name << " compared only a prefix";
      EXPECT_GT(s.compared, 0);
    }
  }
}

TEST(ChainLink, AwgnCodedBitErrorRateFollowsTheory) {
  // Coded bits are hard QPSK decisions: error rate Q(sqrt(Es/N0)) with Es = 1.
  for (double EsNodB : {2.0, 6.0}) {
    LinkConfig c = small("awgn", EsNodB, 11);
    c.modointer = "short";
    NativeHost host;
    const LinkResult r = runLink(c, host);
    const double n = static_cast<double>(r.stages[2].compared);
    const double p = qpskTheory(EsNodB);
    const double sd = std::sqrt(n * p * (1 - p));  // binomial sd of the count
    // 4.5 sd for chance; 3% of the mean for the truncated pulse's interference.
    EXPECT_NEAR(static_cast<double>(r.stages[2].errors), n * p, 4.5 * sd + 0.03 * n * p)
        << "Es/N0 " << EsNodB << " dB over " << n << " bits";
    EXPECT_TRUE(r.frameOk);
    EXPECT_EQ(r.stages[2].compared, 17408);
  }
}

TEST(ChainLink, ReproducibleAndLeavesTheCallersGeneratorAlone) {
  for (const char* channel : {"awgn", "ruim"}) {
    NativeHost a(5), fresh(5);
    const LinkResult r1 = runLink(small(channel, 4, 9), a);
    a.uniform();  // the caller draws between two links
    const LinkResult r2 = runLink(small(channel, 4, 9), a);
    EXPECT_EQ(r1.stages[2].errors, r2.stages[2].errors) << channel;
    EXPECT_EQ(r1.stages[0].errors, r2.stages[0].errors) << channel;
    EXPECT_EQ(r1.frameStart, r2.frameStart) << channel;
    EXPECT_EQ(r1.merdB, r2.merdB) << channel;
    // a ran two links and drew once: it continues as a generator that only drew once.
    fresh.uniform();
    EXPECT_EQ(a.uniform(), fresh.uniform()) << channel;
    // A different channel seed changes the noise.
    LinkConfig other = small(channel, 4, 9);
    other.channelSeed = 12345;
    EXPECT_NE(runLink(other, a).merdB, r1.merdB) << channel;
  }
}

TEST(ChainLink, HFChannelProfilesByName) {
  // An hfwHFChannel profile at the waveform's rate: 2 ms at 19 200 symbols/s
  // and L = 5 is 192 samples; 'poor' is its short name and 'hf:ruim' the same
  // two paths.
  for (const char* channel : {"itu-mid-disturbed", "poor", "hf:ruim"}) {
    NativeHost host;
    LinkRecords rec;
    const LinkResult r = runLink(small(channel, 30, 2), host, &rec);
    EXPECT_EQ(rec.channel.AwgnOut.numel(), r.samples + 192) << channel;
    EXPECT_EQ(rec.channel.raios.cols(), 2);
    EXPECT_EQ(rec.channel.RER, 0.002);
    EXPECT_EQ(r.pathCount, 2);
    EXPECT_EQ(r.pathStarts[1] - r.pathStarts[0], 192);
  }
  // 'hf:awgn' draws its noise as the link's own 'awgn' does: the same link.
  NativeHost a, b;
  const LinkResult x = runLink(small("hf:awgn", 4, 9), a);
  const LinkResult y = runLink(small("awgn", 4, 9), b);
  EXPECT_EQ(x.stages[2].errors, y.stages[2].errors);
  EXPECT_EQ(x.merdB, y.merdB);
  EXPECT_FALSE(channelFades("hf:awgn"));
  EXPECT_TRUE(channelFades("flat"));
  // 'good', 'moderate' and 'poor' are hfwHFChannel's mid-latitude profiles,
  // with or without the prefix; hfwFadingSim's conditions reach it only with it.
  for (const char* name : {"poor", "hf:poor", "itu-mid-disturbed"})
    EXPECT_STREQ(hfProfileOf(name)->name, "itu-mid-disturbed") << name;
  EXPECT_STREQ(hfProfileOf("good")->name, "itu-mid-quiet");
  EXPECT_STREQ(hfProfileOf("moderate")->name, "itu-mid-moderate");
  for (const char* name : {"ruim", "watterson-poor", "hf:watterson-poor", "very_poor", "awgn", "none"})
    EXPECT_EQ(hfProfileOf(name), nullptr) << name;
  EXPECT_STREQ(hfProfileOf("hf:ruim")->name, "ruim");
}

// Without records the link's channel builds its noisy output alone (and the
// noise energy the impairments' added noise matches); every figure must be
// the one of the same link with its records kept.
TEST(ChainLink, TheSameLinkWithOrWithoutItsRecords) {
  struct Case {
    const char* channel;
    const char* receiver;
    bool impaired;
  } cases[] = {
      {"awgn", "coherent", false}, {"awgn", "coherent", true},      {"ruim", "coherent", false},
      {"ruim", "genie", false},    {"muito_ruim", "hard", false},   {"none", "coherent", true},
      {"itu-mid-disturbed", "coherent", true},
  };
  for (const auto& k : cases) {
    LinkConfig c = small(k.channel, 12, 3);
    c.receiver = k.receiver;
    if (k.impaired) {
      c.frequencyOffset = 2;
      c.clockOffset = 15;
      c.startDelay = 0.02;
      c.tailSeconds = 0.01;
    }
    const std::string what = std::string(k.channel) + " " + k.receiver + (k.impaired ? " impaired" : "");
    NativeHost a(1), b(1);
    LinkRecords rec;
    const LinkResult kept = runLink(c, a, &rec);
    const LinkResult bare = runLink(c, b);
    EXPECT_EQ(std::memcmp(&kept.merdB, &bare.merdB, sizeof(double)), 0) << what;
    EXPECT_EQ(std::memcmp(&kept.equalizerMerdB, &bare.equalizerMerdB, sizeof(double)), 0) << what;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(kept.stages[s].errors, bare.stages[s].errors) << what << " stage " << s;
    EXPECT_EQ(kept.frameStart, bare.frameStart) << what;
    EXPECT_EQ(kept.acquisition.start, bare.acquisition.start) << what;
    EXPECT_EQ(std::memcmp(&kept.acquisition.frequencyOffset, &bare.acquisition.frequencyOffset, sizeof(double)), 0)
        << what;
    EXPECT_EQ(a.normal(), b.normal()) << what;
  }
}

TEST(ChainLink, KeepsEveryRecordWhenAsked) {
  NativeHost host;
  LinkRecords rec;
  const LinkResult r = runLink(small("ruim", 20, 2), host, &rec);
  EXPECT_EQ(rec.shaper.out.numel(), r.samples);
  EXPECT_EQ(rec.channel.AwgnOut.numel(), r.samples + 24);  // "ruim" at L = 5: 24-sample second path
  EXPECT_EQ(rec.channel.raios.rows(), r.samples);
  EXPECT_EQ(rec.unshuffle.out.numel(), rec.tx.CodOutInterIn.numel());
}

TEST(ChainConfig, RulesNameTheFieldWithTheToolboxWording) {
  struct Case {
    const char* field;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"M", "33", "hfw: bad configuration, field 'M': must be a whole number from 1 to 32; got 33"},
      {"modointer", "Short",
       "hfw: bad configuration, field 'modointer': must be one of 'ultrashort', 'short', 'medium', 'long'; got "
       "'Short'"},
      {"codLength", "8", "hfw: bad configuration, field 'codLength': must be 7 or 9; got 8"},
      {"seed", "-1", "hfw: bad configuration, field 'seed': must be a whole number from 0 to 4294967295; got -1"},
      {"nframe", "1e9",
       "hfw: bad configuration, field 'nframe': must be a whole number from 1 to 21909 with modointer 'short', "
       "oversamplingFactor 5 and pulseDelay 6 (a longer link would hold more than 2147483647 elements in one "
       "array); got 1000000000"},
      {"channel", "rium",
       "hfw: bad configuration, field 'channel': must be one of 'bom' (watterson-good), 'moderado' "
       "(watterson-moderate), 'ruim' (watterson-poor), 'muito_ruim' (watterson-very-poor), 'awgn', 'none' or "
       "a profile of hfwHFChannel at the waveform's rate ('itu-low-quiet', 'itu-low-moderate', "
       "'itu-low-disturbed', 'itu-mid-quiet', 'good', 'itu-mid-moderate', 'moderate', 'itu-mid-disturbed', "
       "'poor', 'itu-mid-nvis', 'itu-high-quiet', 'itu-high-moderate', 'itu-high-disturbed', 'flat', or "
       "'hf:<profile>' for any of its profiles); got 'rium'"},
      {"channel", "hf:custom",
       "hfw: bad configuration, field 'channel': must be one of 'bom' (watterson-good), 'moderado' "
       "(watterson-moderate), 'ruim' (watterson-poor), 'muito_ruim' (watterson-very-poor), 'awgn', 'none' or "
       "a profile of hfwHFChannel at the waveform's rate ('itu-low-quiet', 'itu-low-moderate', "
       "'itu-low-disturbed', 'itu-mid-quiet', 'good', 'itu-mid-moderate', 'moderate', 'itu-mid-disturbed', "
       "'poor', 'itu-mid-nvis', 'itu-high-quiet', 'itu-high-moderate', 'itu-high-disturbed', 'flat', or "
       "'hf:<profile>' for any of its profiles); got 'hf:custom'"},
      {"pulseDelay", "0.25",
       "hfw: bad configuration, field 'pulseDelay': 2*oversamplingFactor*pulseDelay must be whole (it sets the "
       "filter length); got 2*5*0.25 = 2.5"},
      {"EsNodB", "NaN", "hfw: bad configuration, field 'EsNodB': must be a number or Inf (no noise); got NaN"},
      {"turbo", "11", "hfw: bad configuration, field 'turbo': must be a whole number from 0 to 10; got 11"},
  };
  for (const auto& c : cases) {
    LinkConfig cfg;
    setConfigField(cfg, c.field, c.value);
    try {
      checkConfig(cfg);
      ADD_FAILURE() << c.field << " = " << c.value << " was accepted";
    } catch (const ConfigError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Defaults complete the seed of the channel; a fading channel needs L a multiple of 5.
  EXPECT_EQ(*checkConfig(LinkConfig{}).channelSeed, 2);
  LinkConfig fading;
  fading.channel = "moderado";
  fading.oversamplingFactor = 4;
  EXPECT_THROW(checkConfig(fading), ConfigError);
  EXPECT_THROW(setConfigField(fading, "Esnodb", "3"), ConfigError);
  // The English names of hfwFadingSim's conditions stand for the originals;
  // the plain 'poor' is hfwHFChannel's and stays as given.
  const char* english[][2] = {{"watterson-good", "bom"},
                              {"watterson-moderate", "moderado"},
                              {"watterson-poor", "ruim"},
                              {"watterson-very-poor", "muito_ruim"},
                              {"poor", "poor"}};
  for (const auto& e : english) {
    LinkConfig cfg;
    cfg.channel = e[0];
    EXPECT_EQ(checkConfig(cfg).channel, e[1]);
  }
  LinkConfig old;
  old.channel = "very_poor";  // the earlier spelling, now no channel's
  EXPECT_THROW(checkConfig(old), ConfigError);
  // Decoder feedback is refused with the hard receiver.
  LinkConfig hard;
  setConfigField(hard, "receiver", "hard");
  setConfigField(hard, "turbo", "1");
  try {
    checkConfig(hard);
    ADD_FAILURE() << "decoder feedback accepted with the hard receiver";
  } catch (const ConfigError& e) {
    EXPECT_STREQ(e.what(),
                 "hfw: bad configuration, field 'turbo': must be 0 with receiver 'hard' (decoder feedback needs an "
                 "equalising receiver); got 1");
  }
}

// The rules' templates are formatted natively and by the interpreter's
// sprintf: the native side must spell numbers as the interpreter does.
TEST(ChainConfig, MessageTemplatesFormatAsTheInterpreter) {
  const struct {
    const char* tmpl;
    std::initializer_list<FormatArg> args;
    const char* text;
  } cases[] = {
      {"got %g", {std::nan("")}, "got NaN"},
      {"got %g and %g", {-INFINITY, 0.35}, "got -Inf and 0.35"},
      {"from 1 to %.10g", {21909.0}, "from 1 to 21909"},
      {"%.10g", {1e15}, "1e+15"},
      {"100%% of %s", {std::string("'x'")}, "100% of 'x'"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatMessage(c.tmpl, c.args), c.text) << c.tmpl;
  EXPECT_THROW(formatMessage("got %g", {}), std::logic_error);
  // Every rule's examples break it, and only the named field (the toolbox's
  // test holds its own messages against these).
  for (const ConfigRule& r : configRules())
    for (const auto& example : r.examples) {
      LinkConfig cfg;
      for (const auto& [name, value] : example) setConfigField(cfg, name, value);
      try {
        checkConfig(cfg);
        ADD_FAILURE() << "an example of a rule of " << r.field << " was accepted";
      } catch (const ConfigError& e) {
        EXPECT_EQ(e.field(), r.field);
      }
    }
}

TEST(ChainLink, FrameStartIsPlacedOnThePathItFellOn) {
  // Paths begin at 61 and 85 ("ruim" at L = 5); a start within half a symbol
  // (2 samples at L = 5) of a path's start is on that path.
  struct Case {
    std::optional<int64_t> found;
    int paths;
    int path;
    int64_t offset;
    bool miss;
  };
  const Case cases[] = {
      {61, 2, 1, 0, false}, {85, 2, 2, 0, false},  {63, 2, 1, 2, false},   {83, 2, 2, -2, false},
      {64, 2, 1, 3, true},  {73, 2, 1, 12, true},  {std::nullopt, 2, 0, 0, true}, {85, 1, 1, 24, true},
  };
  for (const auto& c : cases) {
    LinkResult r;
    r.frameStart = c.found;
    r.pathStarts = {61, 85};
    r.pathCount = c.paths;
    locateFrameStart(r, 5);
    const std::string what = c.found ? std::to_string(*c.found) : "none";
    EXPECT_EQ(r.framePath, c.path) << what;
    EXPECT_EQ(r.frameOffset, c.offset) << what;
    EXPECT_EQ(r.frameMiss, c.miss) << what;
  }
  // A whole link: the paths come from the condition's delay.
  NativeHost host;
  const LinkResult r = runLink(small("muito_ruim", 30, 4), host);
  EXPECT_EQ(r.pathCount, 2);
  EXPECT_EQ(r.pathStarts[1] - r.pathStarts[0], 60);
}

TEST(ChainSweep, FadingIntervalsCoverTheSpreadAcrossLinks) {
  double lo = 0, hi = 0, wlo = 0, whi = 0;
  // One link is one fade: nothing to say beyond [0, 1].
  berInterval({400}, {1000}, true, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  // Without fading, Wilson's interval over the bits.
  berInterval({10, 30}, {1000, 1000}, false, wlo, whi);
  EXPECT_NEAR(wlo, 0.014722, 1e-6);
  EXPECT_NEAR(whi, 0.027119, 1e-6);
  // Fading, links far apart: mean 0.02, standard error 0.01, t(1) = 12.7062047.
  berInterval({10, 30}, {1000, 1000}, true, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_NEAR(hi, 0.02 + 12.70620474 * 0.01, 1e-10);
  // Fading, links that agree: Wilson's interval stands.
  berInterval({20, 20, 20}, {1000, 1000, 1000}, true, lo, hi);
  berInterval({20, 20, 20}, {1000, 1000, 1000}, false, wlo, whi);
  EXPECT_EQ(lo, wlo);
  EXPECT_EQ(hi, whi);
}

TEST(ChainSweep, UnitSeedsFollowTheToolboxRule) {
  // Values of the toolbox's seed rule for the same keys.
  EXPECT_EQ(deriveSeed({"7", "awgn", "2", "1", "data"}), 759405703u);
  EXPECT_EQ(deriveSeed({"1", "ruim", "10", "3", "channel"}), 3592088695u);
  SweepPlan plan;
  plan.channels = {"awgn", "ruim"};
  plan.EsNodB = {2, 10};
  plan.links = 3;
  plan.seed = 1;
  const LinkConfig u = unitConfig(plan, 3 * 3 + 2);  // ruim, 10 dB, link 3
  EXPECT_EQ(u.channel, "ruim");
  EXPECT_EQ(u.EsNodB, 10);
  EXPECT_EQ(*u.channelSeed, 3592088695.0);
}

TEST(ChainDecoded, EventsAndBlocksCountedInEncoderOrder) {
  // Two blocks of 64 bits, K = 7: the encoder reads bit (K - 1 + t + K - 1)
  // mod n at step t, so bits 12 and 40 are steps 0 and 28 (28 >= 2K apart:
  // two events), bits 12 and 20 steps 0 and 8 (one event); block 2 is clean.
  const int32_t n = 64;
  auto sent = DynArray<double>::column(2 * n), got = DynArray<double>::column(2 * n);
  for (int32_t i = 0; i < 2 * n; ++i) sent[i] = got[i] = (i * 7) % 3 == 0;
  for (int32_t i : {12, 40}) got[i] = 1 - got[i];
  DecodedErrors d = countDecodedErrors(got, sent, n, 7);
  EXPECT_EQ(d.bits, 2 * n);
  EXPECT_EQ(d.errors, 2);
  EXPECT_EQ(d.events, 2);
  EXPECT_EQ(d.blocks, 2);
  EXPECT_EQ(d.blockErrors, 1);
  got[40] = sent[40];
  got[20] = 1 - sent[20];
  d = countDecodedErrors(got, sent, n, 7);
  EXPECT_EQ(d.errors, 2);
  EXPECT_EQ(d.events, 1);
}

TEST(ChainDecoded, LinkDecodesEveryReceiver) {
  // Noiseless: every receiver's decoded bits are the data; at a low SNR the
  // decoder still corrects most of the coded-bit errors.
  for (const char* rx : {"hard", "coherent", "genie"}) {
    LinkConfig c = small("none", 10, 5);
    c.receiver = rx;
    NativeHost host;
    LinkResult r = runLink(c, host);
    EXPECT_EQ(r.stages[3].errors, 0) << rx;
    EXPECT_EQ(r.stages[3].compared, r.stages[3].nTransmitted) << rx;
    EXPECT_EQ(r.blocks, 1) << rx;
    // Soft values at 5 dB; the hard receiver's bits need more (hard
    // decisions cost about 2 dB).
    const bool soft = std::string(rx) != "hard";
    c = small("awgn", soft ? 5 : 7, 5);
    c.receiver = rx;
    r = runLink(c, host);
    EXPECT_GT(r.stages[2].errors, 20) << rx;
    EXPECT_LT(r.stages[3].errors * (soft ? 4 : 2), r.stages[2].errors) << rx;
  }
}

TEST(ChainSweep, AxesConvertExactly) {
  EXPECT_DOUBLE_EQ(esnoFromAxis("snr", 9, 0.5, 1), 9 + 10 * std::log10(1.25));
  EXPECT_NEAR(esnoFromAxis("snr", 0, 1, 1), 0.9691, 1e-4);  // the 3 kHz convention at 2400 symbols/s
  EXPECT_DOUBLE_EQ(esnoFromAxis("ebno", 5, 3, 4), 5 + 10 * std::log10(0.75));
  EXPECT_EQ(esnoFromAxis("esno", 7, 3, 4), 7);
  // Eb/N0 counts the code rate and the known symbols: a 'long' link carries
  // 208 896 data bits in 139 264 data symbols and its probes and preamble.
  SweepPlan plan;
  plan.link.modointer = "long";
  plan.axis = "ebno";
  plan.values = {5};
  resolveAxis(plan);
  NativeHost host;
  LinkConfig c = plan.link;
  c.channel = "none";
  const LinkResult r = runLink(c, host);
  EXPECT_DOUBLE_EQ(plan.infoPerSymbol, 208896.0 / static_cast<double>(r.symbols));
  EXPECT_LT(plan.infoPerSymbol, 1.5 * 2176 / 2448);
  EXPECT_DOUBLE_EQ(plan.EsNodB[0], 5 + 10 * std::log10(plan.infoPerSymbol));
  plan.axis = "snrr";
  EXPECT_THROW(resolveAxis(plan), ConfigError);
}

TEST(ChainSweep, DecodedIntervalsCountEventsAndFades) {
  double lo = 0, hi = 0;
  // Exact Poisson ends: 0 -> [0, 3.689], 10 -> [4.795, 18.39].
  poissonInterval(0, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_NEAR(hi, 3.68888, 1e-4);
  poissonInterval(10, lo, hi);
  EXPECT_NEAR(lo, 4.79539, 1e-4);
  EXPECT_NEAR(hi, 18.39036, 1e-4);
  // 60 errors in 10 events over 1e6 bits: the event interval times 6 errors an event.
  decodedInterval({60}, {10}, {1000000}, false, lo, hi);
  EXPECT_NEAR(lo, 4.79539 * 6e-6, 1e-9);
  EXPECT_NEAR(hi, 18.39036 * 6e-6, 1e-9);
  // No error: an upper bound of 3.689 one-bit events.
  decodedInterval({0, 0}, {0, 0}, {500000, 500000}, true, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_NEAR(hi, 3.68888e-6, 1e-10);
  // Fading, all errors in one of four links: the spread across links rules.
  decodedInterval({60, 0, 0, 0}, {10, 0, 0, 0}, {250000, 250000, 250000, 250000}, true, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_GT(hi, 18.39036 * 6e-6);
}

TEST(ChainSweep, StopRuleKeepsTheFirstLinksThatMeetIt) {
  SweepPlan plan;
  plan.channels = {"awgn"};
  plan.EsNodB = {0};
  plan.links = 6;
  plan.targetErrors = 10;
  plan.minSeconds = 2.5;
  plan.symbolRate = 1;
  std::vector<UnitResult> r(6);
  const int64_t errs[6] = {0, 4, 0, 7, 1, 0};
  for (int j = 0; j < 6; ++j) {
    r[static_cast<std::size_t>(j)].decodedErrors = errs[j];
    r[static_cast<std::size_t>(j)].symbols = 1;
  }
  EXPECT_EQ(stopAt(plan, r, 0, 3), 0);  // 4 errors so far
  EXPECT_EQ(stopAt(plan, r, 0, 6), 4);  // 11 errors and 4 s at link 4
  plan.minSeconds = 5;
  EXPECT_EQ(stopAt(plan, r, 0, 6), 5);
  plan.minLinks = 6;
  EXPECT_EQ(stopAt(plan, r, 0, 6), 6);
  plan.targetErrors = 100;
  plan.minLinks = 0;
  EXPECT_EQ(stopAt(plan, r, 0, 6), 6);  // the most links
  // Without a stop rule every point runs its links.
  SweepPlan fixed;
  EXPECT_EQ(fixed.leastLinks(), fixed.links);
  // A fading point's own least links.
  plan.fadingMinLinks = 5;
  plan.minLinks = 1;
  plan.targetErrors = 0;
  plan.minSeconds = 0;
  EXPECT_EQ(plan.leastLinks("ruim"), 5);
  EXPECT_EQ(plan.leastLinks("awgn"), 1);
  EXPECT_EQ(stopAt(plan, r, 0, 6), 1);
}

TEST(ChainSweep, RowsAreWrittenAsPointsFinish) {
  // Each point's row is in the file as soon as the point meets its stop
  // rule: a run stopped later keeps it. At the end the rows are in point order.
  const std::string file = ::testing::TempDir() + "hfw_rows.csv";
  SweepRequest req = sweepRequestFrom({{"channels", Texts{{"none", "awgn"}}},
                                       {"EsNodB", 30.0},
                                       {"links", 3.0},
                                       {"targetErrors", 1.0},
                                       {"modointer", std::string("ultrashort")},
                                       {"csv", file}});
  SweepHooks hooks;
  std::vector<int64_t> order;
  std::vector<std::size_t> rowsSeen;
  hooks.finished = [&](int64_t p, const PointResult&) {
    order.push_back(p);
    std::ifstream f(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(f, line);) ++lines;
    rowsSeen.push_back(lines);
  };
  const std::vector<PointResult> points = runSweepRequest(req, hooks);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(rowsSeen, (std::vector<std::size_t>{2, 3}));  // the header and each finished row
  std::ifstream f(file);
  std::stringstream all;
  all << f.rdbuf();
  EXPECT_EQ(all.str(), pointsCsv(points));
  // An output that cannot be written fails before any link runs.
  req.csv = "/proc/no/such/folder/x.csv";
  int ran = 0;
  hooks.finished = [&](int64_t, const PointResult&) { ++ran; };
  EXPECT_THROW(runSweepRequest(req, hooks), std::runtime_error);
  EXPECT_EQ(ran, 0);
}

TEST(ChainSweep, StopRuleThatCannotBeMetIsSaid) {
  SweepRequest req = sweepRequestFrom({{"channels", Texts{{"awgn", "ruim"}}},
                                       {"links", 50.0},
                                       {"minSeconds", 60.0},
                                       {"modointer", std::string("short")}});
  // A 'short' link is 14688 symbols: 0.765 s at 19 200 symbols/s (50 links:
  // 38.2 s, short of 60), 6.12 s at the fading condition's 2400 (306 s).
  const std::vector<std::string> w = stopRuleWarnings(req.plan);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("'awgn': minSeconds 60 needs 79 links"), std::string::npos) << w[0];
}

TEST(ChainNamedValues, ConfigurationAndResultByName) {
  // Names and values as a host gives them; the messages are the rules'.
  const LinkConfig c = linkConfigFrom({{"channel", std::string("watterson-poor")}, {"nframe", Numbers{{2}, "1-by-1"}},
                                       {"channelSeed", Numbers{{}, "0-by-0"}}});
  EXPECT_EQ(c.channel, "ruim");
  EXPECT_EQ(c.nframe, 2);
  EXPECT_EQ(*c.channelSeed, 2);  // seed + 1
  struct Case {
    Record given;
    const char* message;
  };
  const Case cases[] = {
      {{{"nframe", Numbers{{1, 2}, "1-by-2"}}},
       "hfw: bad configuration, field 'nframe': must be a real numeric scalar; got a 1-by-2 double"},
      {{{"modointer", 3.0}},
       "hfw: bad configuration, field 'modointer': must be one of 'ultrashort', 'short', 'medium', 'long'; got 3"},
      {{{"Nframe", 1.0}}, "hfw: bad configuration, field 'Nframe': unknown field (field names are case-sensitive: did you mean 'nframe'?)"},
  };
  for (const Case& k : cases) {
    try {
      linkConfigFrom(k.given);
      ADD_FAILURE() << "accepted: " << k.message;
    } catch (const ConfigError& e) {
      EXPECT_STREQ(e.what(), k.message);
    }
  }
  // The result record carries what hfwsim's JSON and every host show.
  NativeHost host;
  const Record r = linkRecord(runLink(c, host));
  for (const char* name : {"config", "frameStart", "stages", "ber", "decoded", "merdB", "signalSeconds", "time"})
    EXPECT_NE(find(r, name), nullptr) << name;
  EXPECT_EQ(std::get<std::vector<Record>>(*find(r, "stages")).size(), 4u);
  const std::string json = recordJson(r);
  EXPECT_NE(json.find("\"channel\": \"ruim\""), std::string::npos) << json;
}

TEST(ChainJson, NumbersReadBackExactlyAndNonFiniteAsNull) {
  // Values that ten significant digits would round; NaN (theory on fading) as null.
  SweepPlan plan;
  plan.channels = {"awgn", "poor"};
  plan.EsNodB = {1.0 / 3, 10};
  plan.values = plan.EsNodB;
  plan.link.rolloffFactor = 0.1 + 0.2;
  PointResult p;
  p.channel = "poor";
  p.EsNodB = 1.0 / 3;
  p.ber = 1.2345678901234567e-7;
  p.theory = std::nan("");
  p.bits = (int64_t{1} << 53) + 2;
  const nlohmann::json doc = nlohmann::json::parse(pointsJson(plan, {p}));
  EXPECT_EQ(doc["sweep"]["EsNodB"][0].get<double>(), 1.0 / 3);
  EXPECT_EQ(doc["sweep"]["values"][1].get<double>(), 10);
  EXPECT_EQ(doc["link"]["rolloffFactor"].get<double>(), 0.1 + 0.2);
  EXPECT_FALSE(doc["link"].contains("EsNodB"));  // the sweep sets it for every link
  const auto& row = doc["points"][0];
  EXPECT_EQ(row["channel"], "poor");
  EXPECT_EQ(row["EsNodB"].get<double>(), 1.0 / 3);
  EXPECT_EQ(row["ber"].get<double>(), 1.2345678901234567e-7);
  EXPECT_TRUE(row["theory"].is_null());
  EXPECT_EQ(row["bits"].get<int64_t>(), (int64_t{1} << 53) + 2);
  EXPECT_EQ(nlohmann::json::parse(configJson(plan.link))["rolloffFactor"].get<double>(), 0.1 + 0.2);
}

TEST(ChainSweep, RangesParseLikeTheInterpretersColon) {
  EXPECT_EQ(parseRange("0:2:10"), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(parseRange("0:3"), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(parseRange("10:-5:0"), (std::vector<double>{10, 5, 0}));
  EXPECT_EQ(parseRange("1.5,4,-2"), (std::vector<double>{1.5, 4, -2}));
  EXPECT_EQ(parseRange("0:0.1:0.3").size(), 4u);
  for (const char* bad : {"", "a", "1:", "0:0:5", "5:1", "1,,2", "0:1:2:3"})
    EXPECT_THROW(parseRange(bad), std::invalid_argument) << bad;
}

TEST(ChainHostGenerator, SameSequenceAsTheStandardTwister) {
  // The native generator's engine is our own (faster) MT19937: every seed
  // must give the standard engine's words, across several twists.
  for (uint32_t seed : {0u, 1u, 5489u, 4294967295u}) {
    std::mt19937 ref(seed);
    Mt19937 own(seed);
    for (int i = 0; i < 3 * 624 + 5; ++i) ASSERT_EQ(own(), ref()) << "seed " << seed << ", word " << i;
  }
}

}  // namespace
