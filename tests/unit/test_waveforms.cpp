// The waveform family (5 BPSK ... 10 64-QAM): the setup's tables, the WID,
// the scrambler's exclusive or on QAM, the receive alphabet against sums over
// the transmitter's own tables, and whole links.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "chain/link.h"
#include "modem/constellation.h"
#include "params/milstd.h"
#include "params/tables.h"
#include "receiver/soft_demap.h"
#include "runtime/native_host.h"
#include "test_support.h"

namespace {

using namespace hfw;
using hfw::test_support::errorOf;

VarMilstd config(const char* mode = "short", double K = 7) { return VarMilstd{mode, 1, 0, 9, K, 1, 1}; }

// The point the transmitter sends for bit group v at block position j: mapped
// by `mapper`, scrambled (a turn of s * 45 degrees on the 8-PSK numbers, or an
// exclusive or on the QAM numbers), looked up in `constellation`.
cdouble sentPoint(const Milstd& m, int v, int64_t j) {
  const int mapped = static_cast<int>(m.mapper[v]);
  const int s = static_cast<int>(m.scrambler[static_cast<int32_t>(j)]);
  const int p = m.bitsToSym <= 3 ? (mapped + s) % 8 : mapped ^ s;
  return m.constellation[p];
}

constexpr int kWaveforms[] = {5, 6, 7, 8, 9, 10};

TEST(Waveforms, SetupTablesPerWaveform) {
  struct Row {
    int waveform, bits, points;
    double energy;  // mean |point|^2 of the table (peak amplitude 1)
  };
  const Row rows[] = {{5, 1, 8, 1}, {6, 2, 8, 1}, {7, 3, 8, 1}, {8, 4, 16, 0.7835}, {9, 5, 32, 0.6504}, {10, 6, 64, 0.58149}};
  for (const Row& r : rows) {
    for (const char* mode : {"ultrashort", "long"}) {
      const Milstd m = hfwWaveformSetup(config(mode), r.waveform);
      SCOPED_TRACE(testing::Message() << "waveform " << r.waveform << " " << mode);
      EXPECT_EQ(m.bitsToSym, r.bits);
      EXPECT_EQ(m.constellation.numel(), r.points);
      // The frame and the rate-3/4 code are shared; the block sizes are the tables' rows.
      EXPECT_EQ(m.dataLength, 2176);
      EXPECT_EQ(m.probeLength, 272);
      EXPECT_EQ(m.inputBitsPerInter * 4, m.interLength * 3);
      EXPECT_EQ(m.interLength, m.dataFramesPerInter * 2176 * r.bits);
      const int mi = std::string(mode) == "long" ? 4 : 1;
      EXPECT_EQ(m.interIncrement, interleaverIncrement(r.waveform, mi));
      // Scrambler values read H = max(3, bits) stages.
      double top = 0;
      for (int32_t j = 0; j < m.scrambler.numel(); ++j) top = std::max(top, m.scrambler[j]);
      EXPECT_EQ(top, (1 << std::max(3, r.bits)) - 1);
      double e = 0;
      const int used = r.bits <= 3 ? 8 : r.points;
      for (int k = 0; k < used; ++k) e += std::norm(m.constellation[k]);
      EXPECT_NEAR(e / used, r.energy, 5e-5);
      // interTable is a permutation.
      std::vector<char> seen(static_cast<std::size_t>(m.interLength), 0);
      for (int32_t k = 0; k < m.interTable.numel(); ++k) seen[static_cast<std::size_t>(m.interTable[k] - 1)] = 1;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), m.interLength);
    }
  }
  // 64-QAM: every point k + 32 mirrors point k across the imaginary axis
  // (the four points on the axes aside), point 56 included.
  const Milstd q64 = hfwWaveformSetup(config(), 10);
  EXPECT_EQ(q64.constellation[56], cdouble(-0.360142, 0.932897));
  for (int k = 0; k < 32; ++k) {
    if (k == 0 || k == 4) continue;
    EXPECT_EQ(q64.constellation[k + 32], cdouble(-q64.constellation[k].real(), q64.constellation[k].imag())) << k;
  }
  // With H = 4 the register yields 1, 0, 2, 4, 12, 0 first.
  const Milstd q16 = hfwWaveformSetup(config(), 8);
  EXPECT_EQ(test_support::vec(q16.scrambler).size(), 2176u);
  const double first[6] = {1, 0, 2, 4, 12, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q16.scrambler[i], first[i]);
}

TEST(Waveforms, WaveformSixIsTheModeSetupRecordAndBadNumbersAreRefused) {
  for (const char* mode : {"ultrashort", "short", "medium", "long"})
    for (double K : {7.0, 9.0}) {
      const Milstd a = hfwModeSetup(config(mode, K));
      const Milstd b = hfwWaveformSetup(config(mode, K), 6);
      EXPECT_EQ(test_support::vec(a.interTable), test_support::vec(b.interTable));
      EXPECT_EQ(test_support::vec(a.scrambler), test_support::vec(b.scrambler));
      ASSERT_EQ(a.preambleFrame.numel(), b.preambleFrame.numel());
      for (int32_t i = 0; i < a.preambleFrame.numel(); ++i) ASSERT_EQ(a.preambleFrame[i], b.preambleFrame[i]);
      EXPECT_EQ(a.interIncrement, b.interIncrement);
      EXPECT_EQ(a.bitsToSym, b.bitsToSym);
    }
  for (double w : {4.0, 11.0, 6.5, std::nan("")}) {
    const RunError e = errorOf([&] { hfwWaveformSetup(config(), w); });
    EXPECT_EQ(e.identifier(), kWaveformBadInput);
    EXPECT_NE(e.message().find("argument 'waveform': expected a whole number from 5 to 10"), std::string::npos)
        << e.message();
  }
  // The configuration's own messages come first.
  VarMilstd bad = config();
  bad.codLength = 8;
  EXPECT_NE(errorOf([&] { hfwWaveformSetup(bad, 4); }).message().find("varmilstd.codLength"), std::string::npos);
}

TEST(Waveforms, WidAnnouncesTheWaveformWithCheckBits) {
  // Waveform 6 in its own form: c1 = 1 - i1, c2 = i1 xor i2 xor k.
  for (int mode = 1; mode <= 4; ++mode)
    for (int K : {7, 9}) {
      const int i1 = (mode - 1) >> 1, i2 = (mode - 1) & 1, k = K == 9;
      const std::array<int, 10> expect = {0, 1, 1, 0, i1, i2, k, 0, 1 - i1, i1 ^ i2 ^ k};
      EXPECT_EQ(widBits(6, mode, K), expect);
    }
  // Every waveform: its number first, and no single wrong bit among the nine
  // others goes unseen by the check bits.
  for (int w : kWaveforms)
    for (int mode = 1; mode <= 4; ++mode)
      for (int K : {7, 9}) {
        const std::array<int, 10> b = widBits(w, mode, K);
        EXPECT_EQ(8 * b[0] + 4 * b[1] + 2 * b[2] + b[3], w);
        for (int flip = 0; flip < 7; ++flip) {
          // Flip one of w1..w4, i1, i2, k and recompute the checks from the flipped bits.
          std::array<int, 10> f = b;
          f[static_cast<std::size_t>(flip)] ^= 1;
          const int fw = 8 * f[0] + 4 * f[1] + 2 * f[2] + f[3];
          const int fmode = 2 * f[4] + f[5] + 1;
          const std::array<int, 10> g = widBits(fw, fmode, f[6] ? 9 : 7);
          EXPECT_TRUE(g[8] != b[8] || g[9] != b[9]) << "waveform " << w << " bit " << flip;
        }
      }
  // The preamble carries those bits as Walsh dibits: waveform 8, "long", K = 9
  // gives bits 1000 11 1 0 c1 c2 with c1 = 1^1^1^0 = 1, c2 = 1^1^1^0^0 = 1:
  // dibits 2, 0, 3, 2, 3. Its WID subsection differs from waveform 6's.
  EXPECT_EQ(widBits(8, 4, 9), (std::array<int, 10>{1, 0, 0, 0, 1, 1, 1, 0, 1, 1}));
  const Milstd m6 = hfwWaveformSetup(config("long", 9), 6), m8 = hfwWaveformSetup(config("long", 9), 8);
  const int32_t widStart = static_cast<int32_t>(m6.preambleLength) - 1280;
  int differ = 0;
  for (int32_t i = 0; i < widStart; ++i) ASSERT_EQ(m6.preambleFrame[i], m8.preambleFrame[i]);
  for (int32_t i = widStart; i < m6.preambleFrame.numel(); ++i) differ += m6.preambleFrame[i] != m8.preambleFrame[i];
  EXPECT_GT(differ, 0);
}

TEST(Waveforms, QamScramblingIsTheExclusiveOrOfTheRegisterValues) {
  for (int w : {8, 9, 10}) {
    const Milstd m = hfwWaveformSetup(config("ultrashort"), w);
    NativeHost host;
    const SenderOut tx = hfwSender(m, 2, 5, host);
    const int32_t n = tx.MapOutScrambIn.numel();
    ASSERT_EQ(n, 2 * 2176);
    for (int32_t i = 0; i < n; ++i) {
      const int s = static_cast<int>(m.scrambler[i % 2176]);
      ASSERT_EQ(tx.ScrambOutMultiplexIn[i], static_cast<int>(tx.MapOutScrambIn[i]) ^ s) << "waveform " << w;
      ASSERT_EQ(tx.ComplexPSKSymbols[i], m.constellation[static_cast<int32_t>(tx.ScrambOutMultiplexIn[i])]);
    }
  }
}

// Received values near each sendable point and between points, for every
// waveform, at block positions with different scrambler values.
struct Fixture {
  std::vector<cdouble> y;
  std::vector<double> nv;
};

Fixture fixture(const Milstd& m, int count, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> pick(0, (1 << static_cast<int>(m.bitsToSym)) - 1);
  std::normal_distribution<double> n(0, 1);
  Fixture f;
  for (int i = 0; i < count; ++i) {
    const double nv = std::pow(10.0, -(i % 5) * 0.6);  // 0 to 24 dB
    f.y.push_back(sentPoint(m, pick(g), i % 2176) + cdouble(n(g), n(g)) * std::sqrt(nv / 2));
    f.nv.push_back(nv);
  }
  f.y.push_back(0);  // equidistant from many points
  f.nv.push_back(0.01);
  return f;
}

TEST(Waveforms, ExactLlrsAgainstABruteForceSumOverTheTransmitTables) {
  for (int w : kWaveforms) {
    const Milstd m = hfwWaveformSetup(config(), w);
    const int nb = static_cast<int>(m.bitsToSym);
    const Fixture f = fixture(m, 40, 100 + w);
    const int64_t n = static_cast<int64_t>(f.y.size());
    // Whole blocks: pad to one block of zeros after the fixture.
    DynArray<cdouble> y = DynArray<cdouble>::column(2176);
    DynArray<double> nv = DynArray<double>::column(2176);
    for (int32_t i = 0; i < 2176; ++i) nv[i] = 1;
    for (int64_t i = 0; i < n; ++i) {
      y[static_cast<int32_t>(i)] = f.y[static_cast<std::size_t>(i)];
      nv[static_cast<int32_t>(i)] = f.nv[static_cast<std::size_t>(i)];
    }
    const DynArray<double> llr = hfwSoftDemap(y, nv, m).llr;
    for (int64_t i = 0; i < n; ++i) {
      for (int b = 0; b < nb; ++b) {
        long double s0 = 0, s1 = 0;
        for (int v = 0; v < (1 << nb); ++v) {
          const long double e =
              std::exp(-static_cast<long double>(std::norm(y[static_cast<int32_t>(i)] - sentPoint(m, v, i))) /
                       nv[static_cast<int32_t>(i)]);
          ((v >> (nb - 1 - b)) & 1 ? s1 : s0) += e;
        }
        const double want = static_cast<double>(std::log(s0) - std::log(s1));
        EXPECT_NEAR(llr[static_cast<int32_t>(i * nb + b)], want, 1e-7 * (1 + std::abs(want)))
            << "waveform " << w << " symbol " << i << " bit " << b;
      }
    }
  }
}

// Max-log ratios of the QAM waveforms against the nearest point of each bit
// value found by brute force over the transmitter's tables, a QAM table
// relabelled too (no longer point k for bit group k, so off the eight-lane
// search), and symbols far outside the table (the double-precision path); the
// phase waveforms keep their exact ratios.
TEST(Waveforms, MaxLogLlrsAgainstABruteForceNearestPoint) {
  struct Case {
    int waveform;
    bool relabel;
  };
  const Case cases[] = {{5, false}, {6, false}, {7, false}, {8, false}, {9, false}, {10, false}, {8, true}, {10, true}};
  std::vector<double> exact;
  for (const Case& c : cases) {
    Milstd m = hfwWaveformSetup(config(), c.waveform);
    const int nb = static_cast<int>(m.bitsToSym), M = 1 << nb;
    if (c.relabel)
      for (int v = 0; v < M; ++v) {
        const int p = (v * 5 + 3) % M;  // a permutation of the point numbers
        m.mapper[v] = p;
        m.demapper[p] = v;
      }
    Fixture f = fixture(m, 60, 300 + c.waveform);
    f.y.push_back(cdouble(3e4, -2e5));
    f.nv.push_back(1);
    f.y.push_back(cdouble(-0.5, 1e5));
    f.nv.push_back(7);
    const Constellation a(nb, m.demapper.data(), m.constellation.data(), m.scrambler.data(), 2176);
    const int64_t n = static_cast<int64_t>(f.y.size());
    std::vector<double> got(static_cast<std::size_t>(n * nb));
    a.llrMaxLog(f.y.data(), n, f.nv.data(), 1, got.data());
    if (nb <= 3) {
      exact.resize(got.size());
      a.llr(f.y.data(), n, f.nv.data(), 1, exact.data());
      EXPECT_EQ(got, exact) << "waveform " << c.waveform;
      continue;
    }
    for (int64_t i = 0; i < n; ++i) {
      const cdouble y = f.y[static_cast<std::size_t>(i)];
      const double nv = f.nv[static_cast<std::size_t>(i)];
      for (int b = 0; b < nb; ++b) {
        double d0 = 1e300, d1 = 1e300;
        for (int v = 0; v < M; ++v) {
          double& d = (v >> (nb - 1 - b)) & 1 ? d1 : d0;
          d = std::min(d, std::norm(y - sentPoint(m, v, i)));
        }
        const double want = (d1 - d0) / nv;
        EXPECT_NEAR(got[static_cast<std::size_t>(i * nb + b)], want, 1e-6 * (1 + std::norm(y)) / nv)
            << "waveform " << c.waveform << (c.relabel ? " relabelled" : "") << " symbol " << i << " bit " << b;
      }
    }
  }
}

TEST(Waveforms, SoftSymbolsAndDecisionsAgainstTheTransmitTables) {
  for (int w : kWaveforms) {
    const Milstd m = hfwWaveformSetup(config(), w);
    const int nb = static_cast<int>(m.bitsToSym), M = 1 << nb;
    const Constellation a(nb, m.demapper.data(), m.constellation.data(), m.scrambler.data(), 2176);
    const Fixture f = fixture(m, 30, 200 + w);
    std::mt19937 g(7);
    std::normal_distribution<double> n(0, 3);
    for (std::size_t i = 0; i < f.y.size(); ++i) {
      const int64_t j = static_cast<int64_t>(i) % 2176;
      // decide: the nearest sendable point (the last value is a tie of many).
      double best = 1e300;
      cdouble want = 0;
      for (int v = 0; v < M; ++v)
        if (std::norm(f.y[i] - sentPoint(m, v, j)) < best) {
          best = std::norm(f.y[i] - sentPoint(m, v, j));
          want = sentPoint(m, v, j);
        }
      if (i + 1 < f.y.size()) {
        EXPECT_LT(std::abs(a.decide(f.y[i], j) - want), 1e-12) << "waveform " << w << " decide " << i;
      }
      // soft: the posterior mean and variance.
      long double tw = 0;
      std::complex<long double> mean = 0;
      long double e2 = 0;
      for (int v = 0; v < M; ++v) {
        const cdouble x = sentPoint(m, v, j);
        const long double p = std::exp(-static_cast<long double>(std::norm(f.y[i] - x)) / f.nv[i]);
        tw += p;
        mean += p * std::complex<long double>(x.real(), x.imag());
        e2 += p * std::norm(x);
      }
      mean /= tw;
      double var = 0;
      const cdouble got = a.soft(f.y[i], f.nv[i], j, var);
      EXPECT_NEAR(got.real(), static_cast<double>(mean.real()), 1e-9) << "waveform " << w << " soft " << i;
      EXPECT_NEAR(got.imag(), static_cast<double>(mean.imag()), 1e-9) << "waveform " << w << " soft " << i;
      EXPECT_NEAR(var, static_cast<double>(e2 / tw - std::norm(mean)), 1e-9) << "waveform " << w << " var " << i;
      // softSymbols: from a priori ratios of the bits.
      std::vector<double> L(static_cast<std::size_t>(nb));
      for (double& l : L) l = n(g);
      long double pt = 0, pe2 = 0;
      std::complex<long double> pm = 0;
      for (int v = 0; v < M; ++v) {
        long double p = 1;
        for (int b = 0; b < nb; ++b) {
          const long double Lb = L[static_cast<std::size_t>(b)];
          p *= ((v >> (nb - 1 - b)) & 1) ? 1 / (1 + std::exp(Lb)) : 1 / (1 + std::exp(-Lb));
        }
        const cdouble x = sentPoint(m, v, j);
        pt += p;
        pm += p * std::complex<long double>(x.real(), x.imag());
        pe2 += p * std::norm(x);
      }
      pm /= pt;
      // softSymbols takes symbols from position 0: hand it j symbols of zero ratios first.
      std::vector<double> all(static_cast<std::size_t>((j + 1) * nb), 0.0);
      std::copy(L.begin(), L.end(), all.end() - nb);
      std::vector<cdouble> ms(static_cast<std::size_t>(j + 1));
      std::vector<double> vs(static_cast<std::size_t>(j + 1));
      a.softSymbols(all.data(), j + 1, ms.data(), vs.data());
      EXPECT_NEAR(ms.back().real(), static_cast<double>(pm.real()), 1e-9) << "waveform " << w << " prior " << i;
      EXPECT_NEAR(ms.back().imag(), static_cast<double>(pm.imag()), 1e-9) << "waveform " << w << " prior " << i;
      EXPECT_NEAR(vs.back(), static_cast<double>(pe2 / pt - std::norm(pm)), 1e-9) << "waveform " << w;
    }
  }
}

TEST(Waveforms, LinksRoundTripAndTheNoiseFollowsTheMeanSymbolEnergy) {
  using namespace hfw::chain;
  for (int w : kWaveforms)
    for (const char* rx : {"coherent", "hard"}) {
      LinkConfig c;
      c.modointer = "ultrashort";
      c.waveform = w;
      c.channel = "none";
      c.receiver = rx;
      c.oversamplingFactor = 2;
      c.pulseDelay = 3;
      NativeHost host;
      const LinkResult r = runLink(c, host);
      for (const auto& s : r.stages) {
        EXPECT_EQ(s.errors, 0) << "waveform " << w << " " << rx << ": " << s.name;
        EXPECT_EQ(s.compared, s.nTransmitted) << "waveform " << w << " " << rx << ": " << s.name;
      }
    }
  // 64-QAM on white noise at 10 dB: noise of variance Es / 10 with Es the
  // mean energy of the symbols sent, which the signal itself shows.
  LinkConfig c;
  c.modointer = "short";
  c.waveform = 10;
  c.channel = "awgn";
  c.EsNodB = 10;
  NativeHost host;
  LinkRecords rec;
  runLink(c, host, &rec);
  const Milstd& m = rec.milstd;
  const double es = meanSymbolEnergy(m);
  EXPECT_NEAR(es, (2176 * 0.58149 + 272) / 2448, 1e-5);
  // What the data section sends (after the preamble): random data, ~10000 symbols.
  double sent = 0;
  const int32_t pre = static_cast<int32_t>(m.preambleLength);
  for (int32_t i = pre; i < rec.tx.MultiplexOut.numel(); ++i) sent += std::norm(rec.tx.MultiplexOut[i]);
  const double n = rec.tx.MultiplexOut.numel() - pre, d = rec.tx.ComplexPSKSymbols.numel();
  sent /= n;
  // Four data blocks and five probes here; Es counts one probe per block.
  EXPECT_NEAR(sent / ((d * 0.58149 + (n - d)) / n), 1.0, 0.01);
  double noise = 0;
  for (int32_t i = 0; i < rec.channel.noise.numel(); ++i) noise += std::norm(rec.channel.noise[i]);
  noise /= rec.channel.noise.numel();
  // The channels draw noise of variance N0 per sample (1 / (Es/N0) for unit-energy symbols).
  EXPECT_NEAR(noise / (es / 10), 1.0, 0.01);  // ~70000 samples: 0.5% standard deviation
}

// 32-QAM at high SNR on 'poor': the soft-output decoder's ratios span orders
// of magnitude; on 16-bit metrics the weak bits rounded to nothing and this
// block, lost without feedback, stayed lost with it (BER 0.498).
TEST(Waveforms, FeedbackRecoversAQamBlockLostWithoutIt) {
  using namespace hfw::chain;
  LinkConfig c;
  c.modointer = "short";
  c.codLength = 7;
  c.waveform = 9;
  c.channel = "poor";
  c.EsNodB = 48.969;
  c.seed = 10;
  for (int turbo : {0, 1}) {
    c.turbo = turbo;
    NativeHost host;
    const LinkResult r = runLink(c, host);
    if (turbo == 0) {
      EXPECT_GT(r.decodedBer, 0.25) << "the fixture's block is no longer lost without feedback";
    } else {
      EXPECT_EQ(r.decodedBer, 0.0);
    }
  }
}

}  // namespace
