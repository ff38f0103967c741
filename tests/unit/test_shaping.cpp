// Root-raised-cosine design, transmit filter and matched filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/checks.h"
#include "runtime/run_error.h"
#include "shaping/conv.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "shaping/rrc_fir.h"

namespace {

using hfw::cdouble;
using hfw::DynArray;
using hfw::RunError;
using hfw::VarShapping;

constexpr const char* kOrientation = "Coder:toolbox:conv_dynamicVectorOrientation";

VarShapping shaping(double beta, double D, double L) { return VarShapping{beta, D, L}; }

DynArray<cdouble> column(const std::vector<cdouble>& v) {
  auto a = DynArray<cdouble>::column(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
  return a;
}

DynArray<cdouble> randomColumn(int32_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> d;
  auto a = DynArray<cdouble>::column(n);
  for (int32_t i = 0; i < n; ++i) a[i] = cdouble(d(g), d(g));
  return a;
}

// The filter output by its definition: every product of the input with the
// taps, real and imaginary parts summed separately from 0 in increasing input
// index. The filters must reproduce it bit for bit.
std::vector<cdouble> directConv(const std::vector<cdouble>& x, const DynArray<double>& h) {
  const int64_t M = static_cast<int64_t>(x.size());
  const int64_t N = h.numel();
  const int64_t P = M + N - 1;
  std::vector<cdouble> out(static_cast<size_t>(P));
  for (int64_t n = 0; n < P; ++n) {
    double re = 0.0, im = 0.0;
    for (int64_t j = std::max<int64_t>(0, n - N + 1); j <= std::min(M - 1, n); ++j) {
      re += x[j].real() * h[n - j];
      im += x[j].imag() * h[n - j];
    }
    out[n] = cdouble(re, im);
  }
  return out;
}

std::vector<cdouble> stuffed(const DynArray<cdouble>& s, int L) {
  std::vector<cdouble> x(static_cast<size_t>(s.numel()) * L);
  for (int32_t i = 0; i < s.numel(); ++i) x[static_cast<size_t>(i) * L] = s[i];
  return x;
}

void expectBitIdentical(const std::vector<cdouble>& want, const DynArray<cdouble>& got, const std::string& what) {
  ASSERT_EQ(got.numel(), static_cast<int32_t>(want.size())) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    // Compare bit patterns so NaNs and signed zeros count too.
    ASSERT_EQ(std::memcmp(&want[i], &got[i], sizeof(cdouble)), 0)
        << what << " sample " << i << ": " << want[i] << " vs " << got[i];
  }
}

std::string errorId(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.identifier();
  }
  return "(no error)";
}

// The pulse in its closed form (unit symbol period), with its value at
// t = +-1/(4 beta) where the quotient is 0/0, normalised to unit energy.
std::vector<double> textbookRrc(double beta, double D, int L) {
  const int N = static_cast<int>(2 * L * D + 1);
  std::vector<double> h(N);
  double e = 0;
  for (int k = 0; k < N; ++k) {
    const double t = static_cast<double>(k) / L - D;
    double v;
    if (std::fabs(t) < 1e-12) {
      v = 1 - beta + 4 * beta / M_PI;
    } else if (std::fabs(std::fabs(4 * beta * t) - 1) < 1e-9) {
      v = beta / std::sqrt(2.0) *
          ((1 + 2 / M_PI) * std::sin(M_PI / (4 * beta)) + (1 - 2 / M_PI) * std::cos(M_PI / (4 * beta)));
    } else {
      v = (std::sin(M_PI * t * (1 - beta)) + 4 * beta * t * std::cos(M_PI * t * (1 + beta))) /
          (M_PI * t * (1 - 16 * beta * beta * t * t));
    }
    h[k] = v;
    e += v * v;
  }
  for (double& v : h) v /= std::sqrt(e);
  return h;
}

TEST(ShapingRrc, DesignedTapsToSixDecimals) {
  struct Case {
    double beta, D, L;
    std::vector<double> taps;
  } cases[] = {
      {0.25, 1, 2, {-0.046325, 0.448416, 0.770424, 0.448416, -0.046325}},
      {0.5, 1, 2, {-0.075327, 0.410796, 0.806935, 0.410796, -0.075327}},
      {0.35, 0, 5, {1.0}},
      {1.0, 0, 1, {1.0}},
  };
  for (const auto& c : cases) {
    const auto h = hfw::rrc_fir(c.beta, c.D, c.L);
    ASSERT_EQ(h.rows(), 1);
    ASSERT_EQ(h.cols(), static_cast<int32_t>(c.taps.size()));
    for (size_t k = 0; k < c.taps.size(); ++k) EXPECT_NEAR(h[k], c.taps[k], 5e-7) << c.beta << " tap " << k;
  }
  // Peak tap 1.095634 before normalisation, 0.774884 after.
  const auto h = hfw::rrc_fir(0.35, 3, 2);
  ASSERT_EQ(h.numel(), 13);
  EXPECT_NEAR(h[6], 0.774884, 5e-7);
}

TEST(ShapingRrc, MatchesClosedFormAndHasUnitEnergy) {
  // Includes taps on t = +-1/(4 beta) (beta 0.25 and 0.5 with L = 2, 4) and a
  // pulse with no peak tap (L = 3, D = 0.5).
  struct Case {
    double beta, D;
    int L;
  } cases[] = {{0.25, 1, 2}, {0.5, 1, 2}, {0.35, 3, 2}, {0.35, 6, 5}, {0.25, 4, 4}, {0.9, 2, 8}, {0.35, 0.5, 3}};
  for (const auto& c : cases) {
    const auto h = hfw::rrc_fir(c.beta, c.D, c.L);
    const auto want = textbookRrc(c.beta, c.D, c.L);
    ASSERT_EQ(h.numel(), static_cast<int32_t>(want.size()));
    double e = 0;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(h[k], want[k], 1e-12) << "beta " << c.beta << " D " << c.D << " L " << c.L << " tap " << k;
      e += h[k] * h[k];
    }
    EXPECT_NEAR(e, 1.0, 1e-14);
  }
}

TEST(ShapingRrc, TapCountMustBeANonNegativeWholeNumber) {
  struct Case {
    double D, L;
    const char* id;
  } cases[] = {
      {0.25, 3, hfw::check_id::kInteger},       // 2 L D = 1.5
      {-1, 1, hfw::check_id::kNonNegative},     // N = -1
      {1, INFINITY, hfw::check_id::kInteger},   // N is NaN
      {1, NAN, hfw::check_id::kInteger},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorId([&] { hfw::rrc_fir(0.35, c.D, c.L); }), c.id) << "D " << c.D << " L " << c.L;
  // beta = 0 and L = 0 are not rejected: the taps are NaN.
  EXPECT_TRUE(std::isnan(hfw::rrc_fir(0.0, 1, 2)[2]));
  EXPECT_TRUE(std::isnan(hfw::rrc_fir(0.35, 3, 0)[0]));
}

TEST(ShapingPulseShaper, WorkedExample) {
  const auto r = hfw::hfwPulseShaper(column({1.0, -1.0, cdouble(0, 1)}), shaping(0.25, 1, 2));
  const auto h = hfw::rrc_fir(0.25, 1, 2);
  ASSERT_EQ(r.filter.numel(), 5);
  ASSERT_EQ(r.out.numel(), 10);
  EXPECT_EQ(r.out[2], cdouble(h[2] * 1.0 + h[0] * -1.0, 0.0));
  // The third symbol's pulse peaks L*D samples after its stuffed position 5.
  EXPECT_EQ(r.out[6], cdouble(-h[4], h[2]));
}

TEST(ShapingPulseShaper, BitIdenticalToTheFullProductLoop) {
  // Lengths around the filter length and around the SIMD block sizes, several
  // oversampling factors (phases with fewer taps, L above the tap count).
  struct Case {
    int F, L;
    double D;
  } cases[] = {{3, 2, 1}, {14, 1, 6}, {40, 5, 6}, {97, 3, 2}, {301, 4, 4}, {64, 8, 0.5}, {50, 10, 0.1}};
  for (const auto& c : cases) {
    const auto s = randomColumn(c.F, static_cast<unsigned>(c.F * 31 + c.L));
    const auto r = hfw::hfwPulseShaper(s, shaping(0.35, c.D, c.L));
    expectBitIdentical(directConv(stuffed(s, c.L), r.filter), r.out,
                       "F " + std::to_string(c.F) + " L " + std::to_string(c.L));
  }
  // NaN taps: a stuffed zero times a NaN tap is NaN, so every output is NaN,
  // including the last, which meets only a stuffed zero.
  const auto s = randomColumn(6, 1);
  const auto r = hfw::hfwPulseShaper(s, shaping(0.0, 1, 2));
  expectBitIdentical(directConv(stuffed(s, 2), r.filter), r.out, "beta 0");
  EXPECT_TRUE(std::isnan(r.out[r.out.numel() - 1].real()));
}

TEST(ShapingMatchShaper, BitIdenticalToTheFullProductLoopAndReportsTheDelay) {
  struct Case {
    int B;
    double D, L;
  } cases[] = {{6, 1, 2}, {62, 6, 5}, {63, 6, 5}, {77, 6, 5}, {200, 6, 5}, {1001, 6, 5}, {150, 3, 4}};
  for (const auto& c : cases) {
    const auto x = randomColumn(c.B, static_cast<unsigned>(c.B));
    const auto r = hfw::hfwMatchShaper(x, shaping(0.35, c.D, c.L));
    expectBitIdentical(directConv(std::vector<cdouble>(x.begin(), x.end()), r.filter), r.out,
                       "B " + std::to_string(c.B));
    EXPECT_EQ(r.filterDelay, c.D);
  }
  const auto r = hfw::hfwMatchShaper(randomColumn(10, 2), shaping(0.5, 1.5, 2));
  EXPECT_EQ(r.filterDelay, 1.5);
  EXPECT_EQ(r.out.numel(), 10 + 7 - 1);
}

TEST(ShapingFilters, EveryKernelBuildGivesTheSameBits) {
  // The block uses the widest kernel the CPU has; the others must agree bit
  // for bit (full and polyphase forms, lengths around every block size).
  const auto h = hfw::rrc_fir(0.35, 6, 5);
  for (const auto& k : hfw::convolveKernels()) {
    for (int F : {61, 62, 93, 94, 127, 333}) {
      const auto x = randomColumn(F, static_cast<unsigned>(F));
      const auto want = directConv(std::vector<cdouble>(x.begin(), x.end()), h);
      auto out = DynArray<cdouble>::column(static_cast<int32_t>(want.size()));
      k.fn(x.data(), F, h.data(), 1, h.numel(), out.data(), 1, out.numel());
      expectBitIdentical(want, out, std::string(k.name) + " F " + std::to_string(F));
      // Phase 2 of 5 of the same filter into every fifth output.
      const int64_t T = (h.numel() - 1 - 2) / 5 + 1, count = F + T - 1;
      auto phase = DynArray<cdouble>::column(static_cast<int32_t>(5 * count));
      k.fn(x.data(), F, h.data() + 2, 5, T, phase.data(), 5, count);
      for (int64_t m = 0; m < count; ++m) {
        double re = 0, im = 0;
        for (int64_t i = std::max<int64_t>(0, m - T + 1); i <= std::min<int64_t>(F - 1, m); ++i) {
          re += x[i].real() * h[2 + 5 * (m - i)];
          im += x[i].imag() * h[2 + 5 * (m - i)];
        }
        ASSERT_EQ(phase[5 * m], cdouble(re, im)) << k.name << " phase output " << m;
      }
    }
  }
}

TEST(ShapingFilters, LengthAndOrientationRules) {
  // Transmit filter: F symbols, L, D -> expected out length or error.
  struct Case {
    int F;
    double L, D;
    int P;  // -1: orientation error
    const char* id;
  } tx[] = {
      {5, 1, 2, -1, kOrientation},                   // F*L = N = 5
      {2, 2, 1, -1, kOrientation},                   // F*L = 4 < N = 5
      {0, 2, 1, -1, kOrientation},                   // empty input, N > 1
      {1, 1, 0, 1, nullptr},                         // P = 1: no orientation rule
      {0, 1, 0, 1, nullptr},                         // empty input, N = 1: one zero
      {2, 2.5, 0, -1, hfw::check_id::kInteger},      // F*L whole, the stride is not
      {3, 0, 1, -1, hfw::check_id::kSubAssign},      // no positions for 3 symbols
      {6, 1, 2, 10, nullptr},
  };
  for (const auto& c : tx) {
    const auto s = randomColumn(c.F, 3);
    const std::string what = "tx F " + std::to_string(c.F) + " L " + std::to_string(c.L);
    if (c.id != nullptr) {
      EXPECT_EQ(errorId([&] { hfw::hfwPulseShaper(s, shaping(0.35, c.D, c.L)); }), c.id) << what;
    } else {
      const auto r = hfw::hfwPulseShaper(s, shaping(0.35, c.D, c.L));
      EXPECT_EQ(r.out.numel(), c.P) << what;
    }
  }
  // F = 1, L = 1, D = 0: h = [1] and out is the symbol itself.
  const auto one = column({cdouble(0.3, -0.7)});
  EXPECT_EQ(hfw::hfwPulseShaper(one, shaping(0.35, 0, 1)).out[0], cdouble(0.3, -0.7));

  // Matched filter: B = N fails, B = 1 with D = 0 gives in * h(1).
  EXPECT_EQ(errorId([] { hfw::hfwMatchShaper(randomColumn(5, 4), shaping(0.35, 1, 2)); }), kOrientation);
  EXPECT_EQ(errorId([] { hfw::hfwMatchShaper(DynArray<cdouble>::column(0), shaping(0.35, 1, 2)); }), kOrientation);
  const auto m = hfw::hfwMatchShaper(one, shaping(0.35, 0, 4));
  ASSERT_EQ(m.out.numel(), 1);
  EXPECT_EQ(m.out[0], cdouble(0.3, -0.7) * m.filter[0]);
  EXPECT_EQ(errorId([] { hfw::hfwMatchShaper(randomColumn(20, 4), shaping(0.35, 0.25, 3)); }),
            hfw::check_id::kInteger);
}

TEST(ShapingFilters, CascadeReturnsTheSymbolsAfterTwoPulseDelays) {
  const int F = 400, L = 5;
  const double D = 6;
  std::mt19937 g(11);
  auto s = DynArray<cdouble>::column(F);
  for (auto& v : s) v = cdouble(g() & 1 ? 1 : -1, g() & 1 ? 1 : -1) / std::sqrt(2.0);
  const auto tx = hfw::hfwPulseShaper(s, shaping(0.35, D, L));
  const auto rx = hfw::hfwMatchShaper(tx.out, shaping(0.35, D, L));
  ASSERT_EQ(rx.out.numel(), F * L + 4 * L * static_cast<int>(D));
  // The raised-cosine cascade of pulses truncated at 6 symbols leaves a little
  // inter-symbol interference; for unit-power QPSK it stays well below 0.05.
  double worst = 0;
  for (int i = 0; i < F; ++i)
    worst = std::max(worst, std::abs(rx.out[2 * L * static_cast<int>(D) + i * L] - s[i]));
  EXPECT_LT(worst, 0.05);
}

}  // namespace
