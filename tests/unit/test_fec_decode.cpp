// The soft tail-biting decoder: round trips through the transmitter, the
// kernels against each other, the wrap extension against an exhaustive
// decoder, erasures, pinned error counts on a noisy channel, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fec/decode.h"
#include "fec/viterbi.h"
#include "params/milstd.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"
#include "test_support.h"
#include "tx/block_coding.h"
#include "tx/sender.h"

namespace hfw {
namespace {

using test_support::col;
using test_support::errorOf;
using test_support::Vec;
using test_support::vec;

Milstd setup(const char* mode, int K) {
  VarMilstd v;
  v.modointer = mode;
  v.M = 1;
  v.N_tlc = 0;
  v.N_fixa = 1;
  v.codLength = K;
  return hfwModeSetup(v);
}

// Textbook rate-1/2 encoder with the newest bit on the generator's most
// significant tap, the register preloaded with the block's last K - 1 bits,
// punctured to rate 3/4 (K = 7 keeps A1 B1 A2 B3, K = 9 keeps A1 B1 A2 A3).
Vec textbookTailBiting(const Vec& x, int K, unsigned gA, unsigned gB) {
  const int n = static_cast<int>(x.size());
  auto out = [&](unsigned g, int t) {
    int p = 0;
    for (int j = 0; j < K; ++j)  // tap j (from the top) meets x(t - j)
      if ((g >> (K - 1 - j)) & 1u) p ^= static_cast<int>(x[static_cast<std::size_t>(((t - j) % n + n) % n)]);
    return static_cast<double>(p);
  };
  Vec y;
  for (int t = 0; t < n; ++t) {
    const int phase = t % 3;
    const bool keepA = phase != 2 || K == 9;
    const bool keepB = phase == 0 || (phase == 2 && K == 7);
    if (keepA) y.push_back(out(gA, t));
    if (keepB) y.push_back(out(gB, t));
  }
  return y;
}

// The transmitter's coded blocks are the textbook tail-biting code of the
// block rotated left by 2 (K - 1) bits; the decoder undoes both rotations.
TEST(FecDecode, NoiselessRoundTripEveryModeAndConstraintLength) {
  for (const char* mode : {"ultrashort", "short", "medium", "long"})
    for (int K : {7, 9}) {
      const Milstd m = setup(mode, K);
      NativeHost host;
      const double nframe = std::string(mode) == "long" ? 1 : 2;
      const SenderOut tx = hfwSender(m, nframe, 5, host);
      const int n = static_cast<int>(m.inputBitsPerInter);
      const int S = static_cast<int>(m.interLength);

      // Outside view of the code on the first block.
      Vec rotated(static_cast<std::size_t>(n));
      for (int t = 0; t < n; ++t) rotated[static_cast<std::size_t>(t)] = tx.BitInCodIn[(t + 2 * (K - 1)) % n];
      const Vec text = K == 7 ? textbookTailBiting(rotated, 7, 0133, 0171) : textbookTailBiting(rotated, 9, 0561, 0753);
      EXPECT_EQ(text, Vec(tx.CodOutInterIn.begin(), tx.CodOutInterIn.begin() + S)) << mode << " K=" << K;

      DynArray<double> llr = DynArray<double>::column(tx.CodOutInterIn.numel());
      for (int32_t q = 0; q < llr.numel(); ++q) llr[q] = 1.0 - 2.0 * tx.CodOutInterIn[q];
      const DecodeOut d = hfwDecode(llr, m);
      EXPECT_EQ(vec(d.bits), vec(tx.BitInCodIn)) << mode << " K=" << K;
      EXPECT_EQ(vec(d.coded), vec(tx.CodOutInterIn)) << mode << " K=" << K;
      EXPECT_EQ(vec(d.flips), Vec(static_cast<std::size_t>(nframe), 0.0));
      EXPECT_EQ(vec(d.metric), Vec(static_cast<std::size_t>(nframe), 0.0));
    }
}

// Repetition: the copies of a generator's output are added before decoding.
// Each copy alone is wrong at 40% of its positions (never both at once, the
// wrong one weaker), so only their sum decodes; a mask that drops a copy's
// bit leaves the other.
TEST(FecDecode, RepeatedCopiesAreCombined) {
  struct Case {
    Vec mask;
    int ratePerBit;  // coded bits per data bit
  };
  for (const Case& c : {Case{{1, 1, 1, 1}, 4}, Case{{1, 1, 1, 0}, 3}}) {
    Milstd m = setup("ultrashort", 9);
    m.repFactor = 2;
    m.puncturingMask = col(c.mask);
    m.interLength = c.ratePerBit * m.inputBitsPerInter;
    NativeHost host(4);
    DynArray<double> bits = DynArray<double>::column(static_cast<int32_t>(m.inputBitsPerInter));
    for (double& b : bits) b = host.uniform() < 0.5;
    const DynArray<double> coded = encodeBlocks(bits, m);
    ASSERT_EQ(coded.numel(), m.interLength);
    DynArray<double> llr = DynArray<double>::column(coded.numel());
    // Serial positions 4 t .. 4 t + 3 carry g1, g2, g1 (copy), g2 (copy); with
    // the mask 1 1 1 0 every fourth is dropped and the kept ones close up.
    int32_t q = 0;
    double u = 0;
    for (int64_t p = 0; q < llr.numel(); ++p) {
      const int r = static_cast<int>(p % 4);
      if (r == 0) u = host.uniform();  // one draw per step: the copies' errors never meet
      if (c.mask[static_cast<std::size_t>(r)] == 0) continue;
      const double sign = 1.0 - 2.0 * coded[q];
      const bool partnerKept = c.mask[static_cast<std::size_t>(r ^ 2)] == 1;
      const bool wrongHere = partnerKept && (r < 2 ? u < 0.4 : u > 0.6);
      llr[q++] = wrongHere ? -0.5 * sign : sign;
    }
    const DecodeOut d = hfwDecode(llr, m);
    EXPECT_EQ(vec(d.bits), vec(bits)) << "mask of " << c.mask.size();
    EXPECT_EQ(vec(d.coded), vec(coded));
  }
}

// Coded bits through BPSK with white noise: LLR = 2 y / sigma^2.
struct Noisy {
  Vec truth;  // data bits
  DynArray<double> llr;
};
Noisy noisyBlocks(const Milstd& m, int blocks, double EcN0dB, uint32_t seed) {
  NativeHost host(seed);
  const SenderOut tx = hfwSender(m, blocks, seed, host);
  const double sigma2 = 1.0 / (2.0 * std::pow(10.0, EcN0dB / 10.0));
  Noisy r{vec(tx.BitInCodIn), DynArray<double>::column(tx.CodOutInterIn.numel())};
  for (int32_t q = 0; q < r.llr.numel(); ++q) {
    const double y = 1.0 - 2.0 * tx.CodOutInterIn[q] + std::sqrt(sigma2) * host.normal();
    r.llr[q] = 2.0 * y / sigma2;
  }
  return r;
}

int errors(const Vec& a, const DynArray<double>& b) {
  int e = 0;
  for (std::size_t i = 0; i < a.size(); ++i) e += a[i] != b[static_cast<int64_t>(i)];
  return e;
}

// Every kernel makes the same decisions; kernels this processor lacks fall
// back, so the comparison is among those it runs.
TEST(FecViterbi, KernelsDecideIdentically) {
  NativeHost host(3);
  // Both end taps on both generators (the kernels' shortcut for such codes),
  // and a second generator without its oldest tap.
  for (int K = 2; K <= 9; ++K)
    for (bool bothEnds : {true, false}) {
      const uint32_t g0 = (1u << (K - 1)) | 1u | (K > 3 ? 4u : 0u);
      const uint32_t g1 = bothEnds ? (1u << K) - 1u : (1u << (K - 1)) - 1u;
      for (int n : {K - 1 > 0 ? K - 1 : 1, 17, 300}) {
        std::vector<int16_t> soft(2 * static_cast<std::size_t>(n));
        for (auto& s : soft) {
          // Mostly weak values, some saturated, some erased.
          const double u = host.uniform();
          s = u < 0.1 ? 0 : u > 0.9 ? (host.uniform() < 0.5 ? -fec::kMaxSoft : fec::kMaxSoft)
                                    : static_cast<int16_t>(std::lround(100 * host.normal()));
        }
        std::vector<uint8_t> ref(static_cast<std::size_t>(n));
        fec::TailBitingViterbi(K, g0, g1, fec::Isa::Portable).decode(soft.data(), n, ref.data());
        for (fec::Isa isa : {fec::Isa::Sse2, fec::Isa::Avx2}) {
          fec::TailBitingViterbi v(K, g0, g1, isa);
          std::vector<uint8_t> got(static_cast<std::size_t>(n));
          v.decode(soft.data(), n, got.data());
          EXPECT_EQ(got, ref) << "K=" << K << " n=" << n << " " << fec::isaName(v.isa()) << " " << bothEnds;
        }
      }
    }
}

// Maximum-likelihood tail-biting decoding by brute force: a Viterbi run from
// every start state, forced to end where it started, exact double metrics.
struct MlResult {
  std::vector<int> u;
  double cost;
};
MlResult exhaustive(const std::vector<double>& c /* 2 per step */, int n, int K, uint32_t g0, uint32_t g1) {
  const int S = 1 << (K - 1);
  const double inf = std::numeric_limits<double>::infinity();
  MlResult best{{}, inf};
  std::vector<double> cur(S), nxt(S);
  std::vector<std::vector<int>> from(static_cast<std::size_t>(n), std::vector<int>(S));
  for (int s0 = 0; s0 < S; ++s0) {
    std::fill(cur.begin(), cur.end(), inf);
    cur[s0] = 0;
    for (int t = 0; t < n; ++t) {
      std::fill(nxt.begin(), nxt.end(), inf);
      for (int s = 0; s < S; ++s) {
        if (cur[s] == inf) continue;
        for (int u = 0; u < 2; ++u) {
          const uint32_t reg = (static_cast<uint32_t>(s) << 1) | static_cast<uint32_t>(u);
          const int o0 = __builtin_popcount(reg & g0) & 1, o1 = __builtin_popcount(reg & g1) & 1;
          const double m = cur[s] + (o0 ? c[2 * t] : -c[2 * t]) + (o1 ? c[2 * t + 1] : -c[2 * t + 1]);
          const int ns = static_cast<int>(reg & static_cast<uint32_t>(S - 1));
          if (m < nxt[ns]) {
            nxt[ns] = m;
            from[t][ns] = s;
          }
        }
      }
      std::swap(cur, nxt);
    }
    if (cur[s0] < best.cost) {
      best.cost = cur[s0];
      best.u.assign(static_cast<std::size_t>(n), 0);
      int s = s0;
      for (int t = n - 1; t >= 0; --t) {
        best.u[t] = s & 1;
        s = from[t][s];
      }
    }
  }
  return best;
}

double pathCost(const std::vector<double>& c, const std::vector<int>& u, int K, uint32_t g0, uint32_t g1) {
  const int n = static_cast<int>(u.size());
  double cost = 0;
  for (int t = 0; t < n; ++t) {
    uint32_t reg = 0;
    for (int j = 0; j < K; ++j) reg |= static_cast<uint32_t>(u[((t - j) % n + n) % n]) << j;
    const int o0 = __builtin_popcount(reg & g0) & 1, o1 = __builtin_popcount(reg & g1) & 1;
    cost += (o0 ? c[2 * t] : -c[2 * t]) + (o1 ? c[2 * t + 1] : -c[2 * t + 1]);
  }
  return cost;
}

// On short punctured blocks (a few times the extension's length, where a
// tail-biting decoder is most exposed) the wrap extension finds the
// maximum-likelihood path but in rare blocks; on the waveform's shortest
// block it finds it in every block tried.
TEST(FecViterbi, WrapExtensionMatchesExhaustiveDecoder) {
  // Arithmetic on plain vectors, minutes under the sanitizers for no memory
  // check the other decoder tests do not make: the normal build runs it.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the exhaustive comparison runs in the normal build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the exhaustive comparison runs in the normal build";
#endif
#endif
  struct Case {
    int K;
    uint32_t g0, g1;
    int n, blocks;
    double EcN0dB;
    bool countErrors;  // enough blocks for the error counts to mean something
  };
  // Register masks: bit j meets the input j steps old (133 octal reversed).
  auto reversed = [](uint32_t g, int K) {
    uint32_t r = 0;
    for (int j = 0; j < K; ++j) r |= ((g >> (K - 1 - j)) & 1u) << j;
    return r;
  };
  const Case cases[] = {{7, reversed(0133, 7), reversed(0171, 7), 96, 200, 1.5, true},
                        {9, reversed(0561, 9), reversed(0753, 9), 72, 80, 1.25, true},
                        // The waveform's shortest code block (3 264 bits).
                        {7, reversed(0133, 7), reversed(0171, 7), 3264, 6, 1.5, false},
                        {9, reversed(0561, 9), reversed(0753, 9), 3264, 1, 0.75, false}};
  for (const Case& c : cases) {
    NativeHost host(11);
    fec::TailBitingViterbi v(c.K, c.g0, c.g1);
    int worse = 0, differ = 0, errWrap = 0, errMl = 0;
    for (int b = 0; b < c.blocks; ++b) {
      std::vector<int> truth(static_cast<std::size_t>(c.n));
      for (int& x : truth) x = host.uniform() < 0.5;
      // Punctured to rate 3/4 with K = 7's pattern: erasures at B2 and A3.
      std::vector<double> llr(2 * static_cast<std::size_t>(c.n));
      const double sigma2 = 1.0 / (2.0 * std::pow(10.0, c.EcN0dB / 10.0));
      for (int t = 0; t < c.n; ++t) {
        uint32_t reg = 0;
        for (int j = 0; j < c.K; ++j) reg |= static_cast<uint32_t>(truth[((t - j) % c.n + c.n) % c.n]) << j;
        for (int i = 0; i < 2; ++i) {
          const bool erased = (t % 3 == 1 && i == 1) || (t % 3 == 2 && i == 0);
          const int o = __builtin_popcount(reg & (i ? c.g1 : c.g0)) & 1;
          const double y = 1.0 - 2.0 * o + std::sqrt(sigma2) * host.normal();
          llr[2 * t + i] = erased ? 0.0 : 2.0 * y / sigma2;
        }
      }
      double largest = 0;
      for (double x : llr) largest = std::max(largest, std::fabs(x));
      std::vector<int16_t> soft(llr.size());
      for (std::size_t q = 0; q < llr.size(); ++q) soft[q] = static_cast<int16_t>(std::nearbyint(llr[q] * fec::kMaxSoft / largest));
      std::vector<uint8_t> got(static_cast<std::size_t>(c.n));
      v.decode(soft.data(), c.n, got.data());
      const std::vector<int> wrapU(got.begin(), got.end());
      const MlResult ml = exhaustive(llr, c.n, c.K, c.g0, c.g1);
      // Costs on the values the decoder sees: near-ties of the exact metric can
      // go either way after quantisation, a worse path on the quantised ones
      // is the wrap extension's fault.
      const std::vector<double> q(soft.begin(), soft.end());
      worse += pathCost(q, wrapU, c.K, c.g0, c.g1) > pathCost(q, ml.u, c.K, c.g0, c.g1);
      differ += wrapU != ml.u;
      for (int t = 0; t < c.n; ++t) {
        errWrap += wrapU[t] != truth[t];
        errMl += ml.u[t] != truth[t];
      }
    }
    std::printf("K=%d, %d bits: %d/%d blocks with a worse path than ML, %d differ; bit errors %d (wrap) vs %d (ML)\n",
                c.K, c.n, worse, c.blocks, differ, errWrap, errMl);
    EXPECT_GT(errMl, 20) << "the point must show errors to compare";
    EXPECT_LE(worse, std::max(1, c.blocks / 40)) << "K=" << c.K;
    if (!c.countErrors) continue;
    // One run: K = 7 on 96-bit blocks, 2 of 200 blocks off the ML path, 299
    // bit errors against 227; K = 9 on 72-bit blocks, 2 of 80, 287 against 217.
    // On 3 264-bit blocks none is off it (the K = 9 block, at Eb/N0 = 2 dB,
    // differs by a near-tie of the exact metric that quantisation decides the
    // other way: one segment, 137 errors against 84).
    EXPECT_LE(differ, c.blocks / 40) << "K=" << c.K;
    EXPECT_LE(errWrap, errMl * 14 / 10) << "K=" << c.K;
  }
}

// Erasures: punctured-out values and extra zeros cost nothing when the rest is
// clean; all-zero input decodes to something valid with no flips.
TEST(FecDecode, ErasuresAndEmptyInput) {
  for (int K : {7, 9}) {
    const Milstd m = setup("ultrashort", K);
    NativeHost host(2);
    const SenderOut tx = hfwSender(m, 1, 9, host);
    DynArray<double> llr = DynArray<double>::column(tx.CodOutInterIn.numel());
    int erased = 0;
    for (int32_t q = 0; q < llr.numel(); ++q) {
      const bool erase = host.uniform() < 0.03;  // scattered erasures, 3%
      erased += erase;
      llr[q] = erase ? 0.0 : 0.3 * (1.0 - 2.0 * tx.CodOutInterIn[q]);
    }
    const DecodeOut d = hfwDecode(llr, m);
    EXPECT_EQ(vec(d.bits), vec(tx.BitInCodIn)) << "K=" << K << ", " << erased << " erased";
    EXPECT_EQ(d.flips[0], 0);

    const DecodeOut z = hfwDecode(DynArray<double>::column(llr.numel()), m);
    EXPECT_EQ(z.bits.numel(), tx.BitInCodIn.numel());
    EXPECT_EQ(z.flips[0], 0);
    EXPECT_EQ(z.metric[0], 0);

    const DecodeOut none = hfwDecode(DynArray<double>::column(0), m);
    EXPECT_EQ(none.bits.numel(), 0);
    EXPECT_EQ(none.flips.numel(), 0);
  }
}

// Error counts at fixed seeds and Ec/N0 (per coded bit) on white noise. Any
// change in the decisions (quantisation, wrap length, tie rule, traceback)
// moves them; the kernels agree, so they hold on every processor.
TEST(FecDecode, PinnedErrorCountsOnNoise) {
  struct Case {
    int K;
    double EcN0dB;
    int blocks;
    int expectedErrors;
  };
  const Case cases[] = {{7, 1.0, 8, 932}, {9, 1.0, 8, 749}, {7, 0.0, 4, 2810}, {9, 0.0, 4, 2846}};
  for (const Case& c : cases) {
    const Milstd m = setup("ultrashort", c.K);
    const Noisy x = noisyBlocks(m, c.blocks, c.EcN0dB, 100 + c.K);
    const DecodeOut d = hfwDecode(x.llr, m);
    const int e = errors(x.truth, d.bits);
    std::printf("K=%d Ec/N0 %.1f dB: %d errors in %zu bits\n", c.K, c.EcN0dB, e, x.truth.size());
    if (c.expectedErrors >= 0) {
      EXPECT_EQ(e, c.expectedErrors) << "K=" << c.K << " at " << c.EcN0dB << " dB";
    }
  }
}

// Whole blocks through every kernel this processor runs: the same bits.
TEST(FecDecode, KernelsAgreeOnNoisyBlocks) {
  for (int K : {7, 9}) {
    const Milstd m = setup("ultrashort", K);
    const Noisy x = noisyBlocks(m, 1, 1.5, 40 + K);
    std::vector<Vec> got;
    for (fec::Isa isa : {fec::Isa::Portable, fec::Isa::Sse2, fec::Isa::Avx2}) {
      BlockDecoder dec(m, isa);
      Vec bits(static_cast<std::size_t>(dec.dataBits()));
      dec.decode(x.llr.data(), bits.data(), nullptr);
      got.push_back(bits);
    }
    EXPECT_EQ(got[1], got[0]) << "K=" << K;
    EXPECT_EQ(got[2], got[0]) << "K=" << K;
  }
}

// The extrinsic ratios: noiseless, their signs are the coded bits; on noise,
// extrinsic plus input (the a posteriori ratio) decides as the Viterbi path
// does nearly everywhere, and the extrinsic of a bit does not move with its
// own input; with repeated copies each copy's extrinsic carries the other.
TEST(FecDecode, ExtrinsicRatiosOfTheCodedBits) {
  for (int K : {7, 9}) {
    const Milstd m = setup("short", K);
    NativeHost host;
    const SenderOut tx = hfwSender(m, 1, 9, host);
    DynArray<double> llr = DynArray<double>::column(tx.CodOutInterIn.numel());
    for (int32_t q = 0; q < llr.numel(); ++q) llr[q] = 4.0 * (1.0 - 2.0 * tx.CodOutInterIn[q]);
    const DecodeOut d = hfwDecode(llr, m);
    ASSERT_EQ(d.llrOut.numel(), llr.numel());
    int wrong = 0;
    for (int32_t q = 0; q < llr.numel(); ++q) wrong += (d.llrOut[q] > 0) != (tx.CodOutInterIn[q] == 0);
    EXPECT_EQ(wrong, 0) << "K=" << K;

    // Ec/N0 1.5 dB: about 4.6% of the inputs have the wrong sign.
    const Noisy x = noisyBlocks(m, 1, 1.5, 70 + K);
    const DecodeOut n = hfwDecode(x.llr, m);
    int differ = 0, ties = 0, inputWrong = 0;
    for (int32_t q = 0; q < x.llr.numel(); ++q) {
      // A ratio of 0 (a tie between the best paths with either bit; the sum
      // below brings it back only to within rounding) decides neither way.
      const double app = n.llrOut[q] + x.llr[q];
      const bool tie = std::fabs(app) < 1e-3 * (1 + std::fabs(x.llr[q]));
      ties += tie;
      differ += !tie && (app < 0) != (n.coded[q] == 1);
      inputWrong += (x.llr[q] < 0) != (n.coded[q] == 1);
    }
    EXPECT_GT(inputWrong, x.llr.numel() / 40) << "K=" << K;
    EXPECT_LT(differ, x.llr.numel() / 1000) << "K=" << K << ", " << ties << " ties";  // max-log and Viterbi agree but for ties near the wrap

    // One input changed in the middle of the block: its own extrinsic stays
    // (to the decoder's 16-bit quantum, which the block's inputs set: about
    // 0.03 here).
    DynArray<double> moved = x.llr;
    const int32_t q0 = moved.numel() / 2;
    for (double v : {-30.0, 0.0, 30.0}) {
      moved[q0] = v;
      const DecodeOut e = hfwDecode(moved, m);
      EXPECT_NEAR(e.llrOut[q0], n.llrOut[q0], 0.1 + 0.01 * std::abs(n.llrOut[q0])) << "K=" << K << " input " << v;
    }
  }
  // A second generator that misses an end tap (the recursions' general form,
  // not the butterfly of the waveform's codes): noiseless signs again.
  {
    Milstd m = setup("ultrashort", 7);
    m.genPolinomials = col({133, 31});
    BlockDecoder dec(m);
    NativeHost host(8);
    Vec bits(static_cast<std::size_t>(dec.dataBits())), coded(static_cast<std::size_t>(dec.codedBits()));
    for (double& b : bits) b = host.uniform() < 0.5;
    dec.encode(bits.data(), coded.data());
    Vec llr(coded.size()), ext(coded.size());
    for (std::size_t q = 0; q < coded.size(); ++q) llr[q] = 4.0 * (1.0 - 2.0 * coded[q]);
    dec.extrinsic(llr.data(), ext.data());
    int wrong = 0;
    for (std::size_t q = 0; q < coded.size(); ++q) wrong += (ext[q] > 0) != (coded[q] == 0);
    EXPECT_EQ(wrong, 0) << "generators 133 31";
  }
  // Two copies of every output: a copy's extrinsic includes the other copy.
  Milstd m = setup("ultrashort", 7);
  m.repFactor = 2;
  m.puncturingMask = col({1, 1, 1, 1});
  m.interLength = 4 * m.inputBitsPerInter;
  DynArray<double> llr = DynArray<double>::column(static_cast<int32_t>(m.interLength));
  for (double& v : llr) v = 0;
  llr[0] = 3;  // step 0, first generator; its copy is position 2
  const DecodeOut d = hfwDecode(llr, m);
  EXPECT_NEAR(d.llrOut[2], 3.0, 1e-6);
  EXPECT_NEAR(d.llrOut[0], 0.0, 1e-6);
}

// Each failure names the argument and the field, what was expected and what came.
TEST(FecDecode, ErrorsNameArgumentFieldExpectedAndGiven) {
  struct Case {
    const char* what;
    void (*edit)(Milstd&, DynArray<double>&);
    const char* id;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"uncoded", [](Milstd& m, DynArray<double>&) { m.codeRate = 1; }, "hfw:decode:badCode",
       {"'milstd'", "'codeRate'", "coded configuration", "got 1"}},
      {"generator digit 8", [](Milstd& m, DynArray<double>&) { m.genPolinomials[1] = 181; }, "hfw:decode:badCode",
       {"'genPolinomials'", "octal digits", "[133 181]"}},
      {"long generator", [](Milstd& m, DynArray<double>&) { m.genPolinomials[1] = 1771; }, "hfw:decode:badCode",
       {"'genPolinomials'", "2 to 9", "constraint length 10"}},
      {"repetition", [](Milstd& m, DynArray<double>&) { m.repFactor = 0.5; }, "hfw:decode:badCode",
       {"'repFactor'", "whole number", "0.5"}},
      {"mask value", [](Milstd& m, DynArray<double>&) { m.puncturingMask[2] = 2; }, "hfw:decode:badCode",
       {"'puncturingMask'", "0 or 1", "2 at element 3"}},
      {"mask rate", [](Milstd& m, DynArray<double>&) { m.puncturingMask = col({1, 0, 1, 0}); }, "hfw:decode:badCode",
       {"'puncturingMask'", "below 1", "2 kept"}},
      {"block length", [](Milstd& m, DynArray<double>&) { m.inputBitsPerInter = 3264.5; }, "hfw:decode:badCode",
       {"'inputBitsPerInter'", "whole number", "3264.5"}},
      {"coded length", [](Milstd& m, DynArray<double>&) { m.interLength = 4351; }, "hfw:decode:badCode",
       {"'interLength'", "expected 4352", "got 4351"}},
      {"rotation", [](Milstd& m, DynArray<double>&) { m.codLength = 0; }, "hfw:decode:badCode",
       {"'codLength'", "got 0"}},
      {"llr count", [](Milstd&, DynArray<double>& l) { l = DynArray<double>::column(4353); }, "hfw:decode:badLlr",
       {"'llr'", "interLength = 4352", "got 4353 values"}},
      {"llr NaN", [](Milstd&, DynArray<double>& l) { l[7] = std::nan(""); }, "hfw:decode:badLlr",
       {"'llr'", "finite", "NaN at element 8"}},
      {"llr Inf", [](Milstd&, DynArray<double>& l) { l[0] = -INFINITY; }, "hfw:decode:badLlr",
       {"'llr'", "finite", "-Inf at element 1"}},
  };
  for (const Case& c : cases) {
    Milstd m = setup("ultrashort", 7);
    DynArray<double> llr = DynArray<double>::column(8704);
    c.edit(m, llr);
    const RunError e = errorOf([&] { hfwDecode(llr, m); });
    EXPECT_EQ(e.identifier(), c.id) << c.what;
    EXPECT_NE(e.message().find("hfwDecode: argument"), std::string::npos) << e.message();
    for (const std::string& p : c.parts) EXPECT_NE(e.message().find(p), std::string::npos) << c.what << ": " << e.message();
  }
}

}  // namespace
}  // namespace hfw
