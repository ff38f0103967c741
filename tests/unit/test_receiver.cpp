// The receiver: frame layout, soft demapping and equalisation, on frames from
// the transmitter through channels applied here (fixed paths, fading paths at
// the waveform's rate, the two-path Watterson channel at 2400 symbols/s).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chain/link.h"
#include "demod/bit_recover.h"
#include "params/frame_layout.h"
#include "receiver/equalize.h"
#include "receiver/fft.h"
#include "receiver/receiver_errors.h"
#include "receiver/soft_demap.h"
#include "receiver_fixture.h"
#include "reorder/data_extract.h"
#include "test_support.h"

namespace {

using namespace hfw;
using namespace hfw::rx_fixture;
using hfw::test_support::errorOf;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shared frames: building them is most of a test's time.
const Frame& shortFrame() {
  static const Frame f = makeFrame("short", 1, 3);
  return f;
}
const Frame& longFrame() {
  static const Frame f = makeFrame("long", 1, 5);
  return f;
}

// ---- frame layout --------------------------------------------------------------

TEST(FrameLayout, PlacesEverySymbolTheTransmitterSends) {
  const Frame& f = longFrame();  // 64 blocks: the probe after block 63 is shifted
  const Milstd& m = f.milstd;
  const FrameLayout lay{static_cast<int64_t>(m.preambleLength), static_cast<int64_t>(m.probeLength),
                        static_cast<int64_t>(m.dataLength)};
  const DynArray<cdouble>& s = f.tx.MultiplexOut;
  const int64_t blocks = f.tx.ComplexPSKSymbols.numel() / lay.dataLength;
  ASSERT_EQ(blocks, 64);
  ASSERT_EQ(lay.streamLength(blocks), s.numel());
  EXPECT_EQ(lay.completeBlocks(s.numel()), blocks);
  EXPECT_EQ(lay.completeBlocks(s.numel() - 1), blocks - 1);  // the last closing probe cut short
  EXPECT_EQ(FrameLayout::shiftedProbeCount(blocks), 1);
  for (int64_t k = 0; k <= blocks; ++k) {
    const DynArray<cdouble>& probe = FrameLayout::probeShifted(k) ? m.probeShiftFrame : m.probeFrame;
    EXPECT_EQ(FrameLayout::probeShifted(k), k == 63) << k;
    for (int64_t i = 0; i < lay.probeLength; ++i) ASSERT_EQ(s[lay.probeStart(k) + i], probe[i]) << k << "," << i;
    if (k == 0) continue;
    for (int64_t j = 0; j < lay.dataLength; ++j)
      ASSERT_EQ(s[lay.dataStart(k) + j], f.tx.ComplexPSKSymbols[(k - 1) * lay.dataLength + j]) << k << "," << j;
    for (int64_t i = 0; i < lay.block(); ++i)
      ASSERT_EQ(f.tx.ProbeInfo[lay.dataStart(k) + i], i < lay.dataLength ? 0.0 : 1.0);
  }
  // The demultiplexer cuts by the same layout.
  const DynArray<cdouble> data = hfwDataExtract(s, m).out;
  ASSERT_EQ(data.numel(), f.tx.ComplexPSKSymbols.numel());
  for (int32_t i = 0; i < data.numel(); ++i) ASSERT_EQ(data[i], f.tx.ComplexPSKSymbols[i]);
}

// ---- soft demapping ----------------------------------------------------------------

// ln(P(b=0|y)/P(b=1|y)) by brute force through the transmit side's own tables:
// bit group v -> mapper -> scrambled point number -> constellation point.
std::vector<double> bruteLlr(const Milstd& m, const std::vector<cdouble>& y, const std::vector<double>& nv) {
  const int bits = static_cast<int>(m.bitsToSym);
  const int groups = 1 << bits;
  std::vector<double> llr;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double s = m.scrambler[static_cast<int64_t>(i % static_cast<std::size_t>(m.dataLength))];
    for (int b = 0; b < bits; ++b) {
      long double p0 = 0, p1 = 0;
      for (int v = 0; v < groups; ++v) {
        const int point = (static_cast<int>(m.mapper[v]) + static_cast<int>(s)) % 8;
        const long double like = std::exp(-static_cast<long double>(std::norm(y[i] - m.constellation[point])) / nv[i]);
        ((v >> (bits - 1 - b)) & 1 ? p1 : p0) += like;
      }
      llr.push_back(static_cast<double>(std::log(p0) - std::log(p1)));
    }
  }
  return llr;
}

Milstd tinyMilstd(int bits) {
  Milstd m = hfwModeSetup(VarMilstd{"short", 1, 0, 9, 7, 1, 1});
  m.dataLength = 3;
  m.scrambler = DynArray<double>::columnOf({0, 3, 6});
  if (bits == 3) {
    m.bitsToSym = 3;
    m.mapper = DynArray<double>::columnOf({1, 0, 2, 3, 6, 7, 5, 4});
    m.demapper = DynArray<double>::columnOf({1, 0, 2, 3, 7, 6, 4, 5});
  } else if (bits == 1) {
    m.bitsToSym = 1;
    m.mapper = DynArray<double>::columnOf({0, 4});
    m.demapper = DynArray<double>::columnOf({0, 1});
  }
  return m;
}

TEST(SoftDemap, ExactLlrsAgainstTheTransmitTables) {
  const std::vector<cdouble> y = {{0.9, 0.2}, {-0.3, 0.8}, {0.05, -0.02}, {-1.4, -0.6}, {0.0, 0.0}, {0.2, 1.7}};
  const std::vector<double> nv = {0.1, 1.0, 0.5, 2.0, 0.3, 0.05};
  for (int bits : {1, 2, 3}) {
    const Milstd m = tinyMilstd(bits);
    DynArray<cdouble> ya = DynArray<cdouble>::column(6);
    DynArray<double> va = DynArray<double>::column(6);
    for (int i = 0; i < 6; ++i) {
      ya[i] = y[static_cast<std::size_t>(i)];
      va[i] = nv[static_cast<std::size_t>(i)];
    }
    const DynArray<double> llr = hfwSoftDemap(ya, va, m).llr;
    const std::vector<double> ref = bruteLlr(m, y, nv);
    ASSERT_EQ(llr.numel(), static_cast<int32_t>(ref.size()));
    for (std::size_t i = 0; i < ref.size(); ++i)
      EXPECT_NEAR(llr[static_cast<int32_t>(i)], ref[i], 1e-9 * (1 + std::abs(ref[i]))) << bits << " bits, llr " << i;
  }
  // One value of noiseVar serves every symbol.
  const Milstd m = tinyMilstd(2);
  DynArray<cdouble> ya = DynArray<cdouble>::columnOf({{0.3, -0.9}, {0.2, 0.1}, {-2, 1}});
  const DynArray<double> one = hfwSoftDemap(ya, DynArray<double>::columnOf({0.7}), m).llr;
  const DynArray<double> each = hfwSoftDemap(ya, DynArray<double>::columnOf({0.7, 0.7, 0.7}), m).llr;
  for (int32_t i = 0; i < one.numel(); ++i) EXPECT_EQ(one[i], each[i]);
  // An infinite variance erases a symbol.
  const DynArray<double> erased = hfwSoftDemap(ya, DynArray<double>::columnOf({kInf}), m).llr;
  for (int32_t i = 0; i < erased.numel(); ++i) EXPECT_EQ(erased[i], 0.0);
}

TEST(SoftDemap, SignsAreTheHardDecisionsOfTheDemodulator) {
  // The transmitter's own data symbols with noise at 6 dB: plenty of wrong
  // decisions, none of them on a decision boundary.
  const Frame& f = shortFrame();
  DynArray<cdouble> y = f.tx.ComplexPSKSymbols;
  addNoise(y, 6, 11);
  const DynArray<double> llr = hfwSoftDemap(y, DynArray<double>::columnOf({0.25}), f.milstd).llr;
  const BitRecoverOut hard = hfwBitRecover(y, f.milstd);
  ASSERT_EQ(llr.numel(), hard.DemapOut.numel());
  int64_t flips = 0;
  for (int32_t i = 0; i < llr.numel(); ++i) {
    ASSERT_EQ(llr[i] < 0, hard.DemapOut[i] == 1) << i;
    flips += (llr[i] < 0) != (f.tx.InterOutMapIn[i] == 1);
  }
  EXPECT_GT(flips, 100);  // the noise did reach the decisions
  // Noiseless symbols give the transmitted interleaved bits.
  const DynArray<double> clean = hfwSoftDemap(f.tx.ComplexPSKSymbols, DynArray<double>::columnOf({0.01}), f.milstd).llr;
  for (int32_t i = 0; i < clean.numel(); ++i) ASSERT_EQ(clean[i] < 0, f.tx.InterOutMapIn[i] == 1) << i;
}

TEST(SoftDemap, Failures) {
  const Milstd good = tinyMilstd(2);
  const DynArray<cdouble> y3 = DynArray<cdouble>::column(3);
  const DynArray<double> v1 = DynArray<double>::columnOf({1});
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* names;
  };
  Milstd sevenBits = good;
  sevenBits.bitsToSym = 7;
  Milstd qamFewPoints = good;  // 16-QAM tables with the 8 phase points
  qamFewPoints.bitsToSym = 4;
  qamFewPoints.demapper = DynArray<double>::column(16);
  for (int k = 0; k < 16; ++k) qamFewPoints.demapper[k] = k;
  Milstd qamScrambler = qamFewPoints;  // a scrambler value beyond the 16 points
  qamScrambler.constellation = DynArray<cdouble>::column(16);
  qamScrambler.scrambler = DynArray<double>::columnOf({0, 16, 1});
  Milstd shortScrambler = good;
  shortScrambler.scrambler = DynArray<double>::columnOf({0, 1});
  Milstd badDemapper = good;
  badDemapper.demapper = DynArray<double>::columnOf({0, 1, 4, 2});
  Milstd fewDemapper = good;
  fewDemapper.demapper = DynArray<double>::columnOf({0, 1});
  Milstd fracData = good;
  fracData.dataLength = 2.5;
  const Case cases[] = {
      {"7 bits", [&] { hfwSoftDemap(y3, v1, sevenBits); }, "'bitsToSym'"},
      {"QAM points", [&] { hfwSoftDemap(y3, v1, qamFewPoints); }, "'constellation'"},
      {"QAM scrambler", [&] { hfwSoftDemap(y3, v1, qamScrambler); }, "'scrambler'"},
      {"scrambler length", [&] { hfwSoftDemap(y3, v1, shortScrambler); }, "'scrambler'"},
      {"demapper value", [&] { hfwSoftDemap(y3, v1, badDemapper); }, "'demapper'"},
      {"demapper length", [&] { hfwSoftDemap(y3, v1, fewDemapper); }, "'demapper'"},
      {"dataLength", [&] { hfwSoftDemap(y3, v1, fracData); }, "'dataLength'"},
      {"partial block", [&] { hfwSoftDemap(DynArray<cdouble>::column(4), v1, good); }, "'symbols'"},
      {"noiseVar count", [&] { hfwSoftDemap(y3, DynArray<double>::columnOf({1, 1}), good); }, "'noiseVar'"},
      {"noiseVar zero", [&] { hfwSoftDemap(y3, DynArray<double>::columnOf({1, 0, 1}), good); }, "'noiseVar'"},
      {"noiseVar NaN", [&] { hfwSoftDemap(y3, DynArray<double>::columnOf({kNaN}), good); }, "'noiseVar'"},
  };
  for (const Case& c : cases) {
    const RunError e = errorOf(c.call);
    EXPECT_EQ(e.identifier(), kReceiverBadInput) << c.what;
    EXPECT_NE(e.message().find(c.names), std::string::npos) << c.what << ": " << e.message();
    EXPECT_NE(e.message().find("expected"), std::string::npos) << c.what;
  }
  EXPECT_EQ(hfwSoftDemap(DynArray<cdouble>::column(0), v1, good).llr.numel(), 0);
}

// ---- equalisation -----------------------------------------------------------------

EqualizeOut equalise(const Frame& f, const DynArray<cdouble>& channelOut, VarReceiver vr = {}) {
  const Received r = frontEnd(f, channelOut);
  return hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, vr);
}

// Coded bits wrong in the hard decisions of the LLRs.
double codedBitErrorRate(const Frame& f, const EqualizeOut& eq) {
  const DynArray<double> llr = hfwSoftDemap(eq.out, eq.noiseVar, f.milstd).llr;
  int64_t errors = 0;
  for (int32_t i = 0; i < llr.numel(); ++i) errors += (llr[i] < 0) != (f.tx.InterOutMapIn[i] == 1);
  return static_cast<double>(errors) / llr.numel();
}

// The equaliser's transforms against the sums written out in long double:
// sizes split at a prime from 17 to 31 (the frame period 2448 = 17 x 144
// among them, m odd and tiny too) and sizes FFTW takes whole.
TEST(EqualizerTransform, AgreesWithTheDftInBothDirections) {
  for (const int n : {2448, 34, 95, 17 * 3 * 7, 31 * 4, 23 * 29, 2304, 1}) {
    hfw::receiver::Fft t(n);
    std::vector<cdouble> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = cdouble(std::sin(0.37 * i * i + 1), std::cos(1.3 * i) - 0.2);
    for (const bool backward : {false, true}) {
      std::copy(x.begin(), x.end(), t.a());
      std::copy(x.begin(), x.end(), t.b());
      if (backward) {
        t.backwardA();
        t.backwardB();
      } else {
        t.forwardA();
        t.forwardB();
      }
      std::vector<long double> c(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n));
      for (int q = 0; q < n; ++q) {
        const long double a = (backward ? 2 : -2) * 3.14159265358979323846264338L * q / n;
        c[static_cast<std::size_t>(q)] = std::cos(a);
        s[static_cast<std::size_t>(q)] = std::sin(a);
      }
      double worst = 0, scale = 0;
      for (int f = 0; f < n; ++f) {
        long double re = 0, im = 0;
        for (int i = 0, q = 0; i < n; ++i, q = (q + f) % n) {
          const cdouble v = x[static_cast<std::size_t>(i)];
          re += v.real() * c[static_cast<std::size_t>(q)] - v.imag() * s[static_cast<std::size_t>(q)];
          im += v.real() * s[static_cast<std::size_t>(q)] + v.imag() * c[static_cast<std::size_t>(q)];
        }
        const cdouble want(static_cast<double>(re), static_cast<double>(im));
        worst = std::max(worst, std::abs(t.a()[f] - want));
        EXPECT_EQ(t.a()[f], t.b()[f]) << "n " << n << " f " << f;
        scale = std::max(scale, std::abs(want));
      }
      EXPECT_LT(worst, 1e-13 * scale) << "n " << n << (backward ? " backward" : " forward");
    }
  }
}

TEST(Equalize, NoiselessFrameComesBackInTheDemultiplexersOrder) {
  const Frame& f = longFrame();  // includes the block after the shifted probe
  const EqualizeOut eq = equalise(f, f.shaped);
  ASSERT_EQ(eq.out.numel(), f.tx.ComplexPSKSymbols.numel());
  ASSERT_EQ(eq.noiseVar.numel(), eq.out.numel());
  EXPECT_EQ(eq.locked, 1);
  EXPECT_EQ(eq.start, 2 * 6 * 5 + 1);
  // What is left is the pulse's truncation (about -45 dB) and rounding.
  EXPECT_GT(merDb(eq.out, f.tx.ComplexPSKSymbols), 40);
  const int64_t block = static_cast<int64_t>(f.milstd.dataLength);
  for (int64_t k : {62, 63}) {  // blocks 63 and 64: before and after the shifted probe
    DynArray<cdouble> got = DynArray<cdouble>::column(static_cast<int32_t>(block)), sent = got;
    for (int64_t j = 0; j < block; ++j) {
      got[j] = eq.out[k * block + j];
      sent[j] = f.tx.ComplexPSKSymbols[k * block + j];
    }
    EXPECT_GT(merDb(got, sent), 40) << "block " << k + 1;
  }
  EXPECT_EQ(codedBitErrorRate(f, eq), 0);
}

// Es/N0 of the noise actually drawn: its power after the matched filter at the
// symbol instants (the signal's total power is 1).
double drawnEsNoDb(const Frame& f, const DynArray<cdouble>& noise) {
  const DynArray<cdouble> m = hfwMatchShaper(noise, f.vs).out;
  double p = 0;
  int64_t n = 0;
  for (int32_t k = 60; k < m.numel(); k += 5, ++n) p += std::norm(m[k]);
  return -10 * std::log10(p / static_cast<double>(n));
}

TEST(Equalize, MerFollowsEsNoThroughFixedPaths) {
  // Paths of equal power (total 1) up to 5 ms apart, whole and fractional
  // symbol delays (L = 5 samples per symbol). MER is compared with the Es/N0
  // of the noise drawn (over 8704 symbols a draw scatters by about 0.05 dB),
  // so the 0.5 dB tolerance is the target itself. Two equal paths put nulls in
  // the band: at 10 dB the interference canceller still leaves about 0.8 dB.
  const Frame& f = shortFrame();
  const double a2 = std::sqrt(0.5), a3 = std::sqrt(1 / 3.0);
  struct Case {
    const char* name;
    std::vector<int> delays;
    std::vector<cdouble> gains;
  } cases[] = {
      {"one path", {0}, {cdouble(0.6, -0.8)}},
      {"two paths 1 ms", {0, 96}, {a2, cdouble(0, a2)}},
      {"three paths 0, 2.6, 5 ms", {0, 250, 480}, {a3, cdouble(0.4, std::sqrt(1 / 3.0 - 0.16)), -a3}},
      {"three paths, fractional", {0, 37, 481}, {a3, cdouble(0, -a3), cdouble(-0.5, std::sqrt(1 / 3.0 - 0.25))}},
  };
  for (const Case& c : cases) {
    for (double EsNodB : {0.0, 5.0, 10.0, 15.0, 20.0}) {
      const bool single = c.delays.size() == 1;
      if (!single && EsNodB < 10) continue;  // below 10 dB see docs/receiver.md's table
      DynArray<cdouble> y = multipath(f.shaped, c.delays, c.gains);
      DynArray<cdouble> noise = DynArray<cdouble>::column(y.numel());
      addNoise(noise, EsNodB, 7);
      for (int32_t k = 0; k < y.numel(); ++k) y[k] += noise[k];
      const EqualizeOut eq = equalise(f, y);
      const double mer = merDb(eq.out, f.tx.ComplexPSKSymbols);
      const double drawn = drawnEsNoDb(f, noise);
      EXPECT_NEAR(mer, drawn, single || EsNodB > 10 ? 0.5 : 1.0) << c.name << " at " << EsNodB << " dB";
      // The equaliser's own figures agree with what it delivered (its
      // decision-directed MER only where decisions are mostly right).
      if (EsNodB >= 10) {
        EXPECT_NEAR(eq.mer, mer, 0.5) << c.name << " at " << EsNodB << " dB";
      }
      double nv = 0;
      for (int32_t i = 0; i < eq.noiseVar.numel(); ++i) nv += eq.noiseVar[i] / eq.noiseVar.numel();
      EXPECT_NEAR(-10 * std::log10(nv), mer, 0.5) << c.name << " at " << EsNodB << " dB";
    }
  }
}

TEST(Equalize, PlacesTheFrameWhenTheSearchLockedOnALaterPath) {
  // The delayed path is the stronger one: the coarse search finds it, the
  // receiver moves the frame back to the first path.
  const Frame& f = shortFrame();
  DynArray<cdouble> y = multipath(f.shaped, {0, 400}, {cdouble(0.45, 0), cdouble(0, 0.89)});
  addNoise(y, 20, 3);
  const Received r = frontEnd(f, y);
  EXPECT_EQ(r.frameStart, 61 + 400);
  const EqualizeOut eq = hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, VarReceiver{});
  EXPECT_EQ(eq.locked, 1);
  EXPECT_LE(eq.start, 61);
  EXPECT_GE(eq.start, 61 - 6 * 5);
  EXPECT_NEAR(merDb(eq.out, f.tx.ComplexPSKSymbols), 20, 0.5);
}

TEST(Equalize, FindsAPathThatWasInAFadeDuringThePreamble) {
  // Two paths 2 ms (38.4 symbols) apart, one of them silent while the
  // preamble is sent and as strong as the other from then on: the preamble
  // shows one path, the probes show both. Either path may be the silent one
  // (the search then starts on the later or the earlier path). A receiver
  // that kept to the preamble's view loses half the signal (MER near 0 dB).
  const Frame& f = shortFrame();
  const int32_t silentUntil = 61 + static_cast<int32_t>(f.milstd.preambleLength - 8) * 5;
  const double a = std::sqrt(0.5);
  for (int silent : {0, 1}) {
    const DynArray<cdouble> x = f.shaped;
    DynArray<cdouble> y = DynArray<cdouble>::column(x.numel() + 192);
    for (int32_t k = 0; k < x.numel(); ++k) {
      const bool quiet = k < silentUntil;
      y[k] += (silent == 0 && quiet ? 0.0 : a) * x[k];
      y[k + 192] += (silent == 1 && quiet ? cdouble(0) : cdouble(0, a)) * x[k];
    }
    addNoise(y, 20, 11);
    const EqualizeOut eq = equalise(f, y);
    const std::string name = silent == 0 ? "first path silent" : "second path silent";
    EXPECT_EQ(eq.locked, 1) << name;
    EXPECT_NEAR(merDb(eq.out, f.tx.ComplexPSKSymbols), 20, 1.0) << name;
    EXPECT_EQ(codedBitErrorRate(f, eq), 0) << name;
    ASSERT_GT(eq.tapDelays.numel(), 0) << name;
    EXPECT_GE(eq.tapDelays[eq.tapDelays.numel() - 1], 38) << name;  // both paths among the taps
    EXPECT_LE(eq.start, 61) << name;
  }
}

TEST(Equalize, AnEarlierPathOutsideTheWindowIsNotTakenForItsEcho) {
  // The probe repeats itself after 144 symbols, so a path the window misses
  // shows inside it a period away. Here the earlier of two paths 38.4
  // symbols apart is silent during the preamble and a faint echo 116
  // symbols after the later one is heard only then: the preamble's window
  // runs from the later path to past the echo and leaves the earlier path
  // out. Read there, the earlier path showed 106 symbols late and the
  // output was noise (MER near 0 dB); placed where the probes' period puts
  // it, both paths are equalised.
  const Frame& f = shortFrame();
  const int32_t preambleEnd = 61 + static_cast<int32_t>(f.milstd.preambleLength) * 5;
  const double a = std::sqrt(0.5);
  const DynArray<cdouble>& x = f.shaped;
  DynArray<cdouble> y = DynArray<cdouble>::column(x.numel() + 192 + 580);
  for (int32_t k = 0; k < x.numel(); ++k) {
    const bool preamble = k < preambleEnd;
    y[k] += (preamble ? 0.0 : a) * x[k];
    y[k + 192] += cdouble(0, a) * x[k];
    if (preamble) y[k + 192 + 580] += 0.25 * x[k];
  }
  addNoise(y, 20, 12);
  const EqualizeOut eq = equalise(f, y);
  EXPECT_EQ(eq.locked, 1);
  EXPECT_NEAR(merDb(eq.out, f.tx.ComplexPSKSymbols), 20, 1.5);
  EXPECT_EQ(codedBitErrorRate(f, eq), 0);
  ASSERT_GT(eq.tapDelays.numel(), 1);
  EXPECT_NEAR(eq.tapDelays[eq.tapDelays.numel() - 1], 38.4, 3);  // the later path 38 symbols after the first kept tap
}

TEST(Equalize, NoiseAloneIsAFrameMissWithErasedSymbols) {
  const Frame& f = shortFrame();
  DynArray<cdouble> y = DynArray<cdouble>::column(f.shaped.numel());
  addNoise(y, 0, 5);
  const Received r = frontEnd(f, y);
  const EqualizeOut eq = hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, VarReceiver{});
  EXPECT_EQ(eq.locked, 0);
  ASSERT_EQ(eq.out.numel(), f.tx.ComplexPSKSymbols.numel());
  for (int32_t i = 0; i < eq.out.numel(); ++i) {
    ASSERT_EQ(eq.out[i], cdouble(0));
    ASSERT_EQ(eq.noiseVar[i], kInf);
  }
  for (double l : hfwSoftDemap(eq.out, eq.noiseVar, f.milstd).llr) ASSERT_EQ(l, 0.0);
}

TEST(Equalize, FadingAtTheWaveformsRateGenieAlongside) {
  // Two equal paths 2 ms apart with a 1 Hz spread at 19 200 symbols/s, Es/N0
  // 15 dB. Eight links of 8704 symbols (0.45 s each, 3.6 s of signal, several
  // fades) keep the test short; the long measurement is in bench/. Over
  // 139 264 coded bits at about 0.4%, the count's sd is about 0.03% absolute,
  // so 1% stands clear of chance; the coherent receiver must stay within a
  // factor 2.5 of the genie's error rate.
  const Frame& f = shortFrame();
  double coherent = 0, genie = 0;
  constexpr int kLinks = 8;
  for (uint32_t seed = 1; seed <= kLinks; ++seed) {
    DynArray<cdouble> taps;
    const DynArray<cdouble> y = fadingTwoPath(f.shaped, 19200 * 5, 192, 1.0, 15, seed, &taps);
    coherent += codedBitErrorRate(f, equalise(f, y)) / kLinks;
    VarReceiver g;
    g.mode = "genie";
    g.taps = taps;
    g.delays = DynArray<double>::columnOf({0, 0.002});
    genie += codedBitErrorRate(f, equalise(f, y, g)) / kLinks;
  }
  EXPECT_LT(coherent, 0.01);
  EXPECT_LT(genie, 0.01);
  EXPECT_LT(coherent, 2.5 * genie + 0.001) << "genie " << genie;
}

TEST(Equalize, WattersonChannelAt2400GenieAndCoherent) {
  // hfwFadingSim runs at 2400 symbols/s: against the probes its fading is 8x
  // faster. 'bom' at 20 dB, four seeds.
  const Frame& f = shortFrame();
  double coherent = 0, genie = 0;
  for (double seed = 1; seed <= 4; ++seed) {
    NativeHost host;
    const FadingSimOut ch = hfwFadingSim(f.shaped, VarWatterson{"bom", 20, seed}, f.vs, host);
    coherent += codedBitErrorRate(f, equalise(f, ch.AwgnOut)) / 4;
    VarReceiver g;
    g.mode = "genie";
    g.taps = ch.raios;
    g.delays = DynArray<double>::columnOf({0, ch.RER});
    g.channelSymbolRate = 2400;
    genie += codedBitErrorRate(f, equalise(f, ch.AwgnOut, g)) / 4;
  }
  EXPECT_LT(coherent, 0.01);
  EXPECT_LT(genie, 0.01);
}

// Outside priors: uninformative ones (mean 0, variance 1) change nothing
// against a single linear pass; the true symbols re-estimate the channel over
// the data and lower the error rate through fading; and a symbol's own prior
// reaches its own output only faintly (soft cancellation leaves it out).
TEST(Equalize, OutsidePriors) {
  const Frame& f = shortFrame();
  const int32_t n = f.tx.ComplexPSKSymbols.numel();
  DynArray<cdouble> taps;
  const DynArray<cdouble> y = fadingTwoPath(f.shaped, 19200 * 5, 192, 1.0, 12, 3, &taps);
  VarReceiver linear;
  linear.iterations = 0;
  VarReceiver none;
  none.priorMean = DynArray<cdouble>::column(n);
  none.priorVar = DynArray<double>::column(n);
  std::fill(none.priorVar.begin(), none.priorVar.end(), 1.0);
  const EqualizeOut a = equalise(f, y, linear), b = equalise(f, y, none);
  ASSERT_EQ(a.out.numel(), b.out.numel());
  EXPECT_EQ(std::memcmp(a.out.data(), b.out.data(), sizeof(cdouble) * a.out.numel()), 0);
  EXPECT_EQ(std::memcmp(a.noiseVar.data(), b.noiseVar.data(), sizeof(double) * a.noiseVar.numel()), 0);

  VarReceiver known;
  known.priorMean = f.tx.ComplexPSKSymbols;
  known.priorVar = DynArray<double>::column(n);
  const EqualizeOut own = equalise(f, y), helped = equalise(f, y, known);
  const double ownBer = codedBitErrorRate(f, own), helpedBer = codedBitErrorRate(f, helped);
  EXPECT_GT(ownBer, 0.005);
  EXPECT_LT(helpedBer, 0.6 * ownBer) << "own decisions " << ownBer;

  const int32_t j = 3000;
  VarReceiver wrong = known;
  wrong.priorMean[j] = -wrong.priorMean[j];
  const EqualizeOut w = equalise(f, y, wrong);
  // The prior moved by 2; what reaches the output goes through the channel's
  // movement within the block (equalised with its value frozen per segment)
  // and the re-estimated channel: a few percent of the move.
  EXPECT_LT(std::abs(w.out[j] - helped.out[j]), 0.2) << "own prior turned over";
  EXPECT_GT(std::abs(w.out[j - 1] - helped.out[j - 1]) + std::abs(w.out[j + 1] - helped.out[j + 1]), 0.0);
}

template <typename T>
bool sameBits(const DynArray<T>& a, const DynArray<T>& b) {
  // An empty array may hold no storage at all (memcmp's pointers must not be null).
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         (a.numel() == 0 || std::memcmp(a.data(), b.data(), sizeof(T) * static_cast<std::size_t>(a.numel())) == 0);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The set-up made once for calls that differ in their priors alone gives what
// hfwEqualize gives, every field bit for bit, whichever priors came before
// (a run that left its changes to the stream or the track behind would move
// the next): estimated with the carrier followed, without, and given the
// channel, on a faded frame, and a frame miss.
TEST(Equalize, PreparedSetUpGivesTheBlocksResultForEveryPrior) {
  const Frame& f = shortFrame();
  const int32_t n = f.tx.ComplexPSKSymbols.numel();
  DynArray<cdouble> taps;
  const DynArray<cdouble> faded = fadingTwoPath(f.shaped, 19200 * 5, 192, 1.0, 12, 3, &taps);
  DynArray<cdouble> noise = DynArray<cdouble>::column(f.shaped.numel());
  addNoise(noise, 0, 5);
  const DynArray<cdouble> none = DynArray<cdouble>::column(0);
  const DynArray<double> noneVar = DynArray<double>::column(0);
  DynArray<cdouble> wrong = f.tx.ComplexPSKSymbols;
  for (int32_t i = 0; i < n; i += 7) wrong[i] = -wrong[i];
  DynArray<double> half = DynArray<double>::column(n);
  std::fill(half.begin(), half.end(), 0.5);
  const DynArray<double> sure = DynArray<double>::column(n);
  struct Prior {
    const DynArray<cdouble>& mean;
    const DynArray<double>& var;
  };
  const Prior priors[] = {{none, noneVar}, {f.tx.ComplexPSKSymbols, sure}, {wrong, half}, {none, noneVar}};
  VarReceiver tracking;
  tracking.track = 1;
  VarReceiver genie;
  genie.mode = "genie";
  genie.taps = taps;
  genie.delays = DynArray<double>::columnOf({0.0, 0.002});
  struct Case {
    const char* what;
    const DynArray<cdouble>& y;
    const VarReceiver& vr;
  };
  const Case cases[] = {{"tracking", faded, tracking}, {"fixed", faded, VarReceiver{}}, {"genie", faded, genie},
                        {"noise alone", noise, VarReceiver{}}};
  for (const Case& c : cases) {
    const Received r = frontEnd(f, c.y);
    const PreparedEqualizer prepared(r.mf, r.frameStart, f.milstd, f.vs, c.vr);
    for (const Prior& p : priors) {
      VarReceiver vr = c.vr;
      vr.priorMean = p.mean;
      vr.priorVar = p.var;
      const EqualizeOut want = hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, vr);
      const EqualizeOut got = prepared.run(p.mean, p.var);
      const std::string at = std::string(c.what) + ", " + std::to_string(p.mean.numel()) + " priors";
      EXPECT_TRUE(sameBits(got.out, want.out)) << at;
      EXPECT_TRUE(sameBits(got.noiseVar, want.noiseVar)) << at;
      EXPECT_TRUE(sameBits(got.channel, want.channel)) << at;
      EXPECT_TRUE(sameBits(got.tapDelays, want.tapDelays)) << at;
      EXPECT_TRUE(sameBits(got.frequencyTrack, want.frequencyTrack)) << at;
      EXPECT_TRUE(sameBits(got.timingTrack, want.timingTrack)) << at;
      for (auto field : {&EqualizeOut::start, &EqualizeOut::locked, &EqualizeOut::noiseEstimate, &EqualizeOut::mer,
                         &EqualizeOut::clockOffset})
        EXPECT_TRUE(sameBits(got.*field, want.*field)) << at;
    }
    // Bad priors: the block's error, and the set-up stays usable.
    const RunError e = errorOf([&] { prepared.run(DynArray<cdouble>::column(7), DynArray<double>::column(7)); });
    EXPECT_EQ(e.identifier(), kReceiverBadInput) << c.what;
    EXPECT_NE(e.message().find("'priorMean'"), std::string::npos) << c.what << ": " << e.message();
    EXPECT_TRUE(sameBits(prepared.run(none, noneVar).out, hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, c.vr).out))
        << c.what;
  }
}

TEST(Equalize, SameArgumentsSameResult) {
  const Frame& f = shortFrame();
  DynArray<cdouble> y = multipath(f.shaped, {0, 96}, {0.8, cdouble(0, 0.6)});
  addNoise(y, 12, 4);
  const EqualizeOut a = equalise(f, y), b = equalise(f, y);
  ASSERT_EQ(a.out.numel(), b.out.numel());
  EXPECT_EQ(std::memcmp(a.out.data(), b.out.data(), sizeof(cdouble) * a.out.numel()), 0);
  EXPECT_EQ(std::memcmp(a.noiseVar.data(), b.noiseVar.data(), sizeof(double) * a.noiseVar.numel()), 0);
}

TEST(Equalize, Failures) {
  const Frame& f = shortFrame();
  const DynArray<cdouble> rx = hfwMatchShaper(f.shaped, f.vs).out;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* names;
  };
  auto with = [&](auto edit) {
    return [&f, &rx, edit] {
      Milstd m = f.milstd;
      VarShapping vs = f.vs;
      VarReceiver vr;
      double start = 61;
      DynArray<cdouble> x = rx;
      edit(m, vs, vr, start, x);
      hfwEqualize(x, start, m, vs, vr);
    };
  };
  const Case cases[] = {
      {"oversampling", with([](Milstd&, VarShapping& v, VarReceiver&, double&, DynArray<cdouble>&) { v.oversamplingFactor = 2.5; }), "'oversamplingFactor'"},
      {"rolloff", with([](Milstd&, VarShapping& v, VarReceiver&, double&, DynArray<cdouble>&) { v.rolloffFactor = 0; }), "'rolloffFactor'"},
      {"7 bits", with([](Milstd& m, VarShapping&, VarReceiver&, double&, DynArray<cdouble>&) { m.bitsToSym = 7; }), "'bitsToSym'"},
      {"QAM points", with([](Milstd& m, VarShapping&, VarReceiver&, double&, DynArray<cdouble>&) { m.bitsToSym = 4; }), "'constellation'"},
      {"probe too short", with([](Milstd& m, VarShapping&, VarReceiver&, double&, DynArray<cdouble>&) { m.probeLength = 100; }), "'probeLength'"},
      {"probe frame", with([](Milstd& m, VarShapping&, VarReceiver&, double&, DynArray<cdouble>&) { m.probeFrame = DynArray<cdouble>::column(5); }), "'probeFrame'"},
      {"preamble frame", with([](Milstd& m, VarShapping&, VarReceiver&, double&, DynArray<cdouble>&) { m.preambleLength = 4000; }), "'preambleFrame'"},
      {"scrambler", with([](Milstd& m, VarShapping&, VarReceiver&, double&, DynArray<cdouble>&) { m.scrambler = DynArray<double>::column(3); }), "'scrambler'"},
      {"start 0", with([](Milstd&, VarShapping&, VarReceiver&, double& s, DynArray<cdouble>&) { s = 0; }), "'frameStart'"},
      {"start fraction", with([](Milstd&, VarShapping&, VarReceiver&, double& s, DynArray<cdouble>&) { s = 61.5; }), "'frameStart'"},
      {"start NaN", with([](Milstd&, VarShapping&, VarReceiver&, double& s, DynArray<cdouble>&) { s = kNaN; }), "'frameStart'"},
      {"no whole block", with([](Milstd&, VarShapping&, VarReceiver&, double&, DynArray<cdouble>& x) { x = DynArray<cdouble>::column(20000); }), "'rx'"},
      {"mode", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) { r.mode = "Genie"; }), "'mode'"},
      {"iterations", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) { r.iterations = 11; }), "'iterations'"},
      {"pruneDb", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) { r.pruneDb = -3; }), "'pruneDb'"},
      {"genie without taps", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) { r.mode = "genie"; }), "'taps'"},
      {"genie delays", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) {
         r.mode = "genie";
         r.taps = DynArray<cdouble>::matrix(10, 2);
         r.delays = DynArray<double>::columnOf({0});
       }), "'delays'"},
      {"genie rate", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) { r.channelSymbolRate = -1; }), "'channelSymbolRate'"},
      {"prior length", with([](Milstd&, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) {
         r.priorMean = DynArray<cdouble>::column(7);
         r.priorVar = DynArray<double>::column(7);
       }), "'priorMean'"},
      {"prior variances missing", with([](Milstd& m, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) {
         r.priorMean = DynArray<cdouble>::column(static_cast<int32_t>(m.dataLength) * 4);
       }), "'priorVar'"},
      {"prior variance above 1", with([](Milstd& m, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) {
         r.priorMean = DynArray<cdouble>::column(static_cast<int32_t>(m.dataLength) * 4);
         r.priorVar = DynArray<double>::column(r.priorMean.numel());
         r.priorVar[3] = 1.5;
       }), "'priorVar'"},
      {"prior mean NaN", with([](Milstd& m, VarShapping&, VarReceiver& r, double&, DynArray<cdouble>&) {
         r.priorMean = DynArray<cdouble>::column(static_cast<int32_t>(m.dataLength) * 4);
         r.priorVar = DynArray<double>::column(r.priorMean.numel());
         r.priorMean[0] = cdouble(kNaN, 0);
       }), "'priorMean'"},
  };
  for (const Case& c : cases) {
    const RunError e = errorOf(c.call);
    EXPECT_EQ(e.identifier(), kReceiverBadInput) << c.what;
    EXPECT_NE(e.message().find(c.names), std::string::npos) << c.what << ": " << e.message();
  }
}

// ---- in the link ------------------------------------------------------------------

// Decoder feedback: a clean link stays clean, and on 'poor' at 10.5 dB SNR
// (three seeds where the estimating receiver leaves over 100 decoded errors in
// 627 000 bits) one round leaves a tenth of them at most.
TEST(ReceiverInTheLink, DecoderFeedback) {
  chain::LinkConfig c;
  c.modointer = "long";
  c.receiver = "coherent";
  c.channel = "none";
  c.turbo = 2;
  NativeHost host;
  const chain::LinkResult clean = chain::runLink(c, host);
  EXPECT_EQ(clean.stages[chain::LinkResult::kCodedBits].errors, 0);
  EXPECT_EQ(clean.stages[chain::LinkResult::kDataBits].errors, 0);
  EXPECT_GT(clean.stages[chain::LinkResult::kDataBits].compared, 200000);

  c.channel = "poor";
  c.EsNodB = 10.5 + 10 * std::log10(1.25);
  int64_t plain = 0, fed = 0;
  for (double seed : {1, 2, 5}) {
    c.seed = seed;
    c.channelSeed.reset();
    c.turbo = 0;
    plain += chain::runLink(c, host).stages[chain::LinkResult::kDataBits].errors;
    c.turbo = 1;
    fed += chain::runLink(c, host).stages[chain::LinkResult::kDataBits].errors;
  }
  EXPECT_GT(plain, 100);
  EXPECT_LE(10 * fed, plain) << "without feedback " << plain;
}

TEST(ReceiverInTheLink, CoherentAndGenieThroughTheWattersonChannel) {
  for (const char* receiver : {"coherent", "genie"}) {
    chain::LinkConfig c;
    c.channel = "bom";
    c.EsNodB = 20;
    c.receiver = receiver;
    NativeHost host;
    chain::LinkRecords rec;
    const chain::LinkResult r = chain::runLink(c, host, &rec);
    EXPECT_TRUE(r.locked) << receiver;
    EXPECT_LT(r.ber, 0.01) << receiver;
    EXPECT_EQ(r.stages[2].compared, 17408) << receiver;
    EXPECT_GT(r.merdB, 12) << receiver;
    // The coded bits are the signs of the LLRs in encoder order.
    ASSERT_EQ(rec.llr.numel(), rec.unshuffle.out.numel());
    for (int32_t i = 0; i < rec.llr.numel(); ++i) ASSERT_EQ(rec.unshuffle.out[i], rec.llr[i] < 0 ? 1.0 : 0.0);
  }
  chain::LinkConfig bad;
  bad.receiver = "blind";
  EXPECT_THROW(chain::checkConfig(bad), chain::ConfigError);
}

}  // namespace
