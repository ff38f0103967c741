// The lane decoder against the one-chain decoder it speeds up: the same
// max-log recursions, started in more places (each lane's segment, each
// window), so the a posteriori ratios agree wherever those starts have been
// forgotten, which on every block here is nearly everywhere.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fec/siso.h"
#include "runtime/native_host.h"

namespace {

using namespace hfw;

// Two values per step of a random tail-biting code word (outputs of g0, g1;
// newest bit in bit 0 of the register), as ratios 2 y / sigma^2 of BPSK in
// white noise at Ec/N0 in dB.
std::vector<float> noisyWord(int K, uint32_t g0, uint32_t g1, int32_t n, double EcN0dB, uint32_t seed) {
  NativeHost host(seed);
  std::vector<int> u(static_cast<std::size_t>(n));
  for (int& b : u) b = host.uniform() < 0.5;
  const uint32_t mask = (1u << K) - 1;
  uint32_t r = 0;
  for (int i = K - 1; i >= 1; --i) r = (r << 1) | static_cast<uint32_t>(u[static_cast<std::size_t>((n - i) % n)]);
  const double sigma2 = 1.0 / (2.0 * std::pow(10.0, EcN0dB / 10.0));
  std::vector<float> in(2 * static_cast<std::size_t>(n));
  for (int32_t t = 0; t < n; ++t) {
    r = ((r << 1) | static_cast<uint32_t>(u[static_cast<std::size_t>(t)])) & mask;
    for (int i = 0; i < 2; ++i) {
      const int bit = std::popcount(r & (i ? g1 : g0)) & 1;
      const double y = (1.0 - 2.0 * bit) + std::sqrt(sigma2) * host.normal();
      in[2 * static_cast<std::size_t>(t) + i] = static_cast<float>(2.0 * y / sigma2);
    }
  }
  return in;
}

// The blocks both comparisons decode: the waveform's two codes (register
// masks of octal 133/171 and 753/561); blocks shorter than one lane's warm-up,
// a few windows, many windows; noisy (1.5 dB, ~5% of inputs wrong) and clean
// (4 dB). f(K, n, snr, inputs, the one-chain decoder's ratios, lane decoder).
template <class F>
void forEachBlock(F&& f) {
  struct Code {
    int K;
    uint32_t g0, g1;
  };
  const Code codes[] = {{7, 0133, 0171}, {9, 0753, 0561}};
  const int32_t lengths[] = {7, 300, 20011};
  for (const Code& c : codes) {
    ASSERT_TRUE(fec::LaneSiso::suits(c.K, c.g0, c.g1));
    fec::TailBitingSiso one(c.K, c.g0, c.g1);
    fec::LaneSiso lanes(c.K, c.g0, c.g1);
    for (int32_t n : lengths)
      for (double snr : {1.5, 4.0}) {
        if (n < c.K - 1) continue;
        const std::vector<float> in = noisyWord(c.K, c.g0, c.g1, n, snr, static_cast<uint32_t>(n + c.K));
        std::vector<float> ref(in.size());
        one.decode(in.data(), n, ref.data());
        f(c.K, n, snr, in, ref, lanes);
      }
  }
}

TEST(FecSiso, LanesAgreeWithTheOneChainDecoder) {
  forEachBlock([](int K, int32_t n, double snr, const std::vector<float>& in, const std::vector<float>& ref,
                  fec::LaneSiso& lanes) {
    std::vector<float> got(in.size(), std::nanf(""));
    lanes.decode(in.data(), n, got.data());
    int64_t off = 0, flipped = 0;
    double worst = 0;
    for (std::size_t q = 0; q < in.size(); ++q) {
      ASSERT_TRUE(std::isfinite(got[q])) << "K=" << K << " n=" << n << " value " << q << " not written";
      const double d = std::fabs(double(got[q]) - ref[q]) / (1.0 + std::fabs(ref[q]));
      worst = std::max(worst, d);
      off += d > 1e-4;
      flipped += (got[q] < 0) != (ref[q] < 0) && std::fabs(ref[q]) > 1e-3f;
    }
    std::printf("K=%d n=%d %.1f dB: %lld of %zu ratios off by more than 1e-4 relative, worst %.3g, %lld signs\n", K,
                n, snr, static_cast<long long>(off), in.size(), worst, static_cast<long long>(flipped));
    EXPECT_LE(off, static_cast<int64_t>(in.size() / 100)) << "K=" << K << " n=" << n << " " << snr << " dB";
    EXPECT_EQ(flipped, 0) << "K=" << K << " n=" << n << " " << snr << " dB";
  });
}

// 16-bit metrics: the ratios in the inputs' units, quantised. Against the
// one-chain decoder in float: the same signs wherever its ratio stands clear
// of the quantum, and every ratio within 8 quanta and 1% of its size.
TEST(FecSiso, ShortMetricsAgreeWithTheOneChainDecoder) {
  forEachBlock([](int K, int32_t n, double snr, const std::vector<float>& in, const std::vector<float>& ref,
                  fec::LaneSiso& lanes) {
    std::vector<float> got(in.size(), std::nanf(""));
    lanes.decodeShort(in.data(), n, got.data());
    double sum2 = 0;
    int64_t carried = 0;
    for (float v : in) {
      sum2 += double(v) * v;
      carried += v != 0;
    }
    const double rms = std::sqrt(sum2 / static_cast<double>(carried));
    const double quantum = fec::LaneSiso::kShortClip * rms / fec::LaneSiso::kShortBranch;
    int64_t flipped = 0, off = 0;
    double worst = 0;
    for (std::size_t q = 0; q < in.size(); ++q) {
      ASSERT_TRUE(std::isfinite(got[q])) << "K=" << K << " n=" << n << " value " << q << " not written";
      const double d = std::fabs(double(got[q]) - ref[q]);
      const double allowed = 8 * quantum + 0.01 * std::fabs(ref[q]);
      worst = std::max(worst, d / allowed);
      off += d > allowed;
      flipped += (got[q] < 0) != (ref[q] < 0) && std::fabs(ref[q]) > 4 * quantum;
    }
    std::printf("K=%d n=%d %.1f dB: worst %.3g of the allowance (8 quanta + 1%%), %lld beyond it, %lld signs\n", K, n,
                snr, worst, static_cast<long long>(off), static_cast<long long>(flipped));
    EXPECT_EQ(off, 0) << "K=" << K << " n=" << n << " " << snr << " dB";
    EXPECT_EQ(flipped, 0) << "K=" << K << " n=" << n << " " << snr << " dB";
  });
  // Zeros (no information) give zeros.
  fec::LaneSiso lanes(9, 0753, 0561);
  std::vector<float> zeros(600, 0.0f), got(600, 1.0f);
  lanes.decodeShort(zeros.data(), 300, got.data());
  for (float v : got) EXPECT_EQ(v, 0.0f);
}

}  // namespace
