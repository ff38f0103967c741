// Receive blocks: symbol timing, frame lock, demultiplexing, deinterleaving
// and demodulation, on synthetic signals and small hand-made records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "demod/bit_recover.h"
#include "framesync/frame_lock.h"
#include "params/milstd.h"
#include "params/tables.h"
#include "reorder/data_extract.h"
#include "reorder/unshuffle.h"
#include "runtime/checks.h"
#include "runtime/fast_hypot.h"
#include "runtime/run_error.h"
#include "timing/timing_pick.h"

// Four-lane vectors below never cross a call (the helpers are inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace hfw;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Identifier of the RunError `f` raises ("" when it returns).
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    // Program errors are told apart by their message text, the other kinds by identifier, so one
    // expected-string column in the failure tables serves both. An exception of another type is
    // not caught here and fails the calling test.
    return e.kind() == ErrorKind::Program ? e.message() : e.identifier();
  }
  return "";
}

// Equal to the last bit, or both NaN.
bool sameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Each sample is nonzero and different from the others, so a pick that is off by one, or a zero
// fill in the wrong place, cannot pass unnoticed.
DynArray<cdouble> ramp(int32_t n) {  // x(k) = k + 1000i k, one-based k
  DynArray<cdouble> x = DynArray<cdouble>::column(n);
  for (int32_t k = 0; k < n; ++k) x[k] = cdouble(k + 1, 1000.0 * (k + 1));
  return x;
}

// The arguments come as delay, then oversampling factor; the roll-off stays at 0.35 throughout
// these tests.
VarShapping shaping(double D, double L) {
  VarShapping v;
  v.rolloffFactor = 0.35;
  v.pulseDelay = D;
  v.oversamplingFactor = L;
  return v;
}

Milstd modeSetup(const char* mode, double N_tlc = 0, double N_fixa = 1, double M = 1) {
  VarMilstd v;
  v.modointer = mode;
  v.M = M;
  v.N_tlc = N_tlc;
  v.N_fixa = N_fixa;
  v.codLength = 7;
  return hfwModeSetup(v);
}

// ---------------------------------------------------------------- timing pick

TEST(RxTimingPick, PicksEverySymbolFromTheStartAndReadsZerosPastTheEnd) {
  // The count is floor((n - 4DL - 1) / L) + 1, here floor(67 / 4) + 1 = 17. Starts are one-based,
  // so start 21 reads index 20 first and index 84 last, well inside the signal.
  const DynArray<cdouble> x = ramp(100);
  // n = 100, L = 4, D = 2: transient 16 samples each side, 17 symbols.
  const auto at21 = hfwTimingPick(x, 21, shaping(2, 4)).out;
  ASSERT_EQ(at21.numel(), 17);
  for (int j = 0; j < 17; ++j) EXPECT_EQ(at21[j], x[20 + 4 * j]) << j;

  // The count does not depend on the start, so a late start still yields 17 symbols. Index 39 + 4
  // * 15 = 99 is the last real sample, and the seventeenth pick falls at index 103.
  const auto at40 = hfwTimingPick(x, 40, shaping(2, 4)).out;
  ASSERT_EQ(at40.numel(), 17);
  EXPECT_EQ(at40[0], x[39]);
  EXPECT_EQ(at40[15], x[99]);            // position 100, the last sample
  EXPECT_EQ(at40[16], cdouble(0, 0));    // position 104, in the zero extension

  // A start that is itself past the end is not an error: all 17 picks are zero.
  const auto beyond = hfwTimingPick(x, 200, shaping(2, 4)).out;
  ASSERT_EQ(beyond.numel(), 17);
  for (const cdouble& v : beyond) EXPECT_EQ(v, cdouble(0, 0));
}

TEST(RxTimingPick, SymbolCountFollowsTheSignalLength) {
  // n = 4DL + 1: a single symbol.
  const DynArray<cdouble> x = ramp(33);
  const auto one = hfwTimingPick(x, 3, shaping(2, 4)).out;
  ASSERT_EQ(one.numel(), 1);
  EXPECT_EQ(one[0], x[2]);
  // No transient: floor((n - 1) / L) + 1.
  EXPECT_EQ(hfwTimingPick(ramp(10), 1, shaping(0, 3)).out.numel(), 4);
  // Four more samples than the 100 above give one more symbol: floor((104 - 32 - 1) / 4) + 1 = 18.
  EXPECT_EQ(timingSymbolCount(104, 2, 4), 18);
}

TEST(RxTimingPick, Failures) {
  // The rows sit just outside the limits: 4DL + 1 is 33 against n = 32, and 2DL + 1 is 3.4 for D =
  // 0.3, L = 4.
  struct Case {
    int32_t n;
    double D, L, s;
    const char* id;
  } cases[] = {
      {32, 2, 4, 1, check_id::kIndex},      // n < 4DL + 1: no symbol left
      {0, 0, 1, 1, check_id::kIndex},       // empty signal
      {100, 2, 4, 0, check_id::kIndex},     // start before the first sample
      {100, 2, 4, 1.5, check_id::kInteger}, // start between samples
      {100, 0.3, 4, 1, check_id::kInteger}, // 2DL + 1 not whole
      {100, 0, 2.5, 1, check_id::kInteger}, // L not whole
      {100, 2, 4, kNaN, check_id::kInteger},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureOf([&] { hfwTimingPick(ramp(c.n), c.s, shaping(c.D, c.L)); }), c.id)
        << "n=" << c.n << " D=" << c.D << " L=" << c.L << " s=" << c.s;
}

// ----------------------------------------------------------------- frame lock

// Noise, then the preamble (each symbol held for L samples) from sample e0 on,
// then more noise: at least 1023 L samples.
DynArray<cdouble> preambleSignal(const Milstd& m, int L, int e0, uint32_t seed) {
  // 1023 L samples are the least the lock accepts; the three extra symbol periods leave a little
  // slack.
  const int32_t n = 1023 * L + 3 * L;
  DynArray<cdouble> x = DynArray<cdouble>::column(n);
  std::mt19937 g(seed);
  std::normal_distribution<double> nd;
  for (int32_t i = 0; i < n; ++i) x[i] = cdouble(nd(g), nd(g));
  // e0 is one-based, hence the e0 - 1. Both loops also stop at n, so a late start or a long
  // preamble is cut off at the end of the signal instead of writing past it.
  for (int32_t k = 0; k < m.preambleFrame.numel() && (e0 - 1) + k * L < n; ++k)
    for (int j = 0; j < L && (e0 - 1) + k * L + j < n; ++j) x[(e0 - 1) + k * L + j] = m.preambleFrame[k];
  return x;
}

TEST(RxFrameLock, FindsThePreambleWhateverItsLevelPhaseAndOffset) {
  const Milstd m = modeSetup("short");
  const int L = 4, e0 = 37;
  DynArray<cdouble> x = preambleSignal(m, L, e0, 1);
  // Offsets e0 .. e0 + L - 1 see the same held samples, so they tie exactly;
  // the earliest wins.
  const auto start = hfwFrameLock(x, m, shaping(6, L));
  ASSERT_EQ(start.numel(), 1);
  EXPECT_EQ(start[0], e0);

  // A complex gain and a constant offset must not move the peak. Removing the segment mean cancels
  // 5 + 2i, and dividing by the segment norm cancels the size of the gain. Its angle only turns
  // the coefficient and leaves the magnitude as it was.
  for (cdouble& v : x) v = v * cdouble(0.3, -1.7) + cdouble(5, 2);
  const auto moved = hfwFrameLock(x, m, shaping(6, L));
  ASSERT_EQ(moved.numel(), 1);
  EXPECT_EQ(moved[0], e0);
}

TEST(RxFrameLock, NoDefinedCoefficientGivesAnEmptyResult) {
  const Milstd m = modeSetup("short");
  // This is exactly the minimum length for L = 2, so the empty result comes from the coefficients
  // and not from a length check. A segment with no variation has norm 0, which makes its
  // coefficient 0/0.
  DynArray<cdouble> x = DynArray<cdouble>::column(1023 * 2);
  EXPECT_EQ(hfwFrameLock(x, m, shaping(6, 2)).numel(), 0);
  // The mean is exact here: 512 threes sum to 1536, and 1536 / 512 is 3 again, so no rounding
  // residue is left to produce a defined coefficient.
  for (cdouble& v : x) v = cdouble(3, -1);  // constant: every centred segment is zero
  EXPECT_EQ(hfwFrameLock(x, m, shaping(6, 2)).numel(), 0);
}

// The coefficients through the candidate matrix, written out plainly.
std::vector<cdouble> referenceCorr(const DynArray<cdouble>& x, int L, const cdouble* y) {
  // R is the number of preamble symbols compared and M the number of candidate offsets. The last
  // sample read is 511 L + 512 L - 1 = 1023 L - 1, which is where the 1023 L minimum length comes
  // from.
  const int R = 512, M = 512 * L;
  // Stored by columns: column e holds the 512 samples spaced L apart that start at zero-based
  // offset e.
  std::vector<cdouble> X(static_cast<size_t>(R) * M);
  for (int e = 0; e < M; ++e)
    for (int r = 0; r < R; ++r) X[r + static_cast<size_t>(e) * R] = x[r * L + e];
  double yr = 0, yi = 0;
  for (int r = 0; r < R; ++r) yr += y[r].real(), yi += y[r].imag();
  std::vector<double> ycr(R), yci(R);
  double ny2 = 0;
  // The result is compared bit for bit, so the order and form of the arithmetic matter. Replacing
  // pow(hypot, 2) by a plain sum of squares, or merging the loops differently, could change the
  // last bit.
  for (int r = 0; r < R; ++r) {
    ycr[r] = y[r].real() - yr / R;
    yci[r] = y[r].imag() - yi / R;
    ny2 += std::pow(std::hypot(ycr[r], yci[r]), 2);
  }
  const double ny = std::sqrt(ny2);
  std::vector<cdouble> coef(M);
  for (int e = 0; e < M; ++e) {
    const cdouble* col = &X[static_cast<size_t>(e) * R];
    double sr = 0, si = 0;
    for (int r = 0; r < R; ++r) sr += col[r].real(), si += col[r].imag();
    double ar = 0, ai = 0, nx2 = 0;
    // Each term is the conjugate of the centred sample times the centred preamble symbol; pi is
    // the imaginary part of that product, not the constant. The -ci is written out so that the
    // operations stay in this exact form.
    for (int r = 0; r < R; ++r) {
      const double cr = col[r].real() - sr / R, ci = col[r].imag() - si / R;
      const double pr = cr * ycr[r] - (-ci) * yci[r], pi = cr * yci[r] + (-ci) * ycr[r];
      ar += pr;
      ai += pi;
      nx2 += std::pow(std::hypot(cr, ci), 2);
    }
    const double nx = std::sqrt(nx2);
    // Dividing by nx and then by ny is not interchangeable with dividing by nx * ny, which can
    // round differently. With nx = 0 the quotient is NaN; with nx infinite a finite sum goes to
    // zero.
    double cr = (ar / nx) / ny, ci = (ai / nx) / ny;
    const double a = std::hypot(cr, ci);
    // Rounding can leave a magnitude slightly above 1, so it is scaled back to the unit circle. A
    // NaN fails the comparison and passes through unchanged.
    if (a > 1) cr /= a, ci /= a;
    coef[e] = cdouble(cr, ci);
  }
  return coef;
}

TEST(RxFrameLock, StreamedCoefficientsEqualTheMatrixComputationBitForBit) {
  const Milstd m = modeSetup("short");
  for (int L : {1, 3}) {
    DynArray<cdouble> x = preambleSignal(m, L, 5, 2 + L);
    // A stretch of equal samples (0/0 coefficients), exact zeros, tiny and
    // huge values: the lanes that leave the ordinary path.
    for (int i = 100; i < 100 + 600 * L; ++i) x[i] = cdouble(2, 2);
    x[7] = cdouble(0, 1e-300);
    // Squaring a value near 1e200 overflows, so each segment that contains this sample has an
    // infinite norm.
    x[8] = cdouble(1e200, -3);
    x[9] = cdouble(0, 0);
    std::vector<cdouble> coef(512 * L);
    // corr writes into storage sized by the caller, one coefficient for each of the 512 L offsets.
    corr(x.data(), L, 512 * L, m.preambleFrame.data(), coef.data());
    const std::vector<cdouble> ref = referenceCorr(x, L, m.preambleFrame.data());
    int mismatches = 0, nans = 0;
    for (int e = 0; e < 512 * L; ++e) {
      nans += std::isnan(ref[e].real());
      mismatches += !sameBits(coef[e].real(), ref[e].real()) || !sameBits(coef[e].imag(), ref[e].imag());
    }
    EXPECT_EQ(mismatches, 0) << "L=" << L;
    // This guards the test itself. A segment spans 511 L + 1 samples, so 89 L offsets fall wholly
    // inside the 600 L equal samples; for L = 1 those are offsets 100 to 188. Without any NaN the
    // 0/0 path would go untested.
    EXPECT_GT(nans, 0) << "L=" << L;
  }
}

TEST(RxFrameLock, Failures) {
  const Milstd m = modeSetup("short");
  Milstd shortPreamble = modeSetup("short");
  // One symbol fewer than the 512 that are compared. It is a separate record because the rows
  // below point at the records instead of copying them.
  shortPreamble.preambleFrame.resize(511);
  struct Case {
    int32_t n;
    double L;
    const Milstd* milstd;
    const char* id;
  } cases[] = {
      {1023 * 2 - 1, 2, &m, check_id::kIndex},  // one sample short
      {1023 * 2, 2, &shortPreamble, check_id::kIndex},
      {5000, 0, &m, "Coder:toolbox:eml_min_or_max_varDimZero"},
      {5000, 2.5, &m, check_id::kInteger},
      {5000, 0.1, &m, check_id::kInteger},
      {5000, -1, &m, check_id::kNonNegative},
      {5000, kNaN, &m, check_id::kInteger},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureOf([&] { hfwFrameLock(ramp(c.n), *c.milstd, shaping(6, c.L)); }), c.id)
        << "n=" << c.n << " L=" << c.L;
  // Exactly 1023 L samples are enough.
  EXPECT_EQ(failureOf([&] { hfwFrameLock(ramp(1023 * 2), m, shaping(6, 2)); }), "");
}

TEST(RxFrameLock, InlinedHypotMatchesTheCLibrary) {
  std::mt19937_64 g(3);
  std::normal_distribution<double> nd;
  std::uniform_real_distribution<double> ex(-1100, 1100);
  // All 144 ordered pairs are tried. They cover signed zeros, a subnormal, values whose squares
  // underflow or overflow, and infinity paired with NaN, for which the C library returns infinity.
  const double specials[] = {0.0, -0.0, 1e-320, 0x1p-459, 0x1p-511, 0x1p+511, 1e308, HUGE_VAL, -HUGE_VAL, kNaN, 1.0, 3.0};
  std::vector<double> xs, ys;
  for (double a : specials)
    for (double b : specials) xs.push_back(a), ys.push_back(b);
  for (int i = 0; i < 400000; ++i) {
    // Every fourth pair is nearly equal in size, differing by about one part in 1e9; the others
    // are independent.
    const double a = nd(g), b = (i % 4 == 0) ? a * (1 + 1e-9 * nd(g)) : nd(g);
    // Odd rounds scale by powers of two from 2^-1100 to 2^1100, so inputs reach subnormals, zero
    // and infinity. When i is a multiple of 3, b gets a scale of its own, which makes pairs of
    // very different size.
    const double s = i % 2 ? std::exp2(ex(g)) : 1.0;
    xs.push_back(a * s);
    ys.push_back(b * (i % 3 ? s : std::exp2(ex(g))));
  }
  using v4d = double __attribute__((vector_size(32)));
  using v4l = int64_t __attribute__((vector_size(32)));
  int mismatches = 0;
  // The 144 special pairs and 400000 random ones make 400144, a multiple of four, so no pair is
  // left over at the end.
  for (size_t i = 0; i + 4 <= xs.size(); i += 4) {
    const v4d x = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]}, y = {ys[i], ys[i + 1], ys[i + 2], ys[i + 3]};
    const v4d lanes = fastHypotLanes<v4d, v4l, 4, SqrtByLane<v4d, 4>>(x, y);
    for (int l = 0; l < 4; ++l) {
      const double want = std::hypot(xs[i + l], ys[i + l]);
      // The scalar and the four-lane versions are each held to the library result, so neither can
      // drift from it or from the other.
      const bool bad = !sameBits(fastHypot(xs[i + l], ys[i + l]), want) || !sameBits(lanes[l], want);
      if (bad) ADD_FAILURE() << std::hexfloat << xs[i + l] << " " << ys[i + l] << ": " << want << " "
                             << fastHypot(xs[i + l], ys[i + l]) << " " << lanes[l];
      mismatches += bad;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// -------------------------------------------------------------- demultiplexer

// preambleLength 3, probeLength 2, dataLength 4: head 5, block 6.
Milstd smallFrame(double preamble = 3, double probe = 2, double data = 4) {
  Milstd m;
  m.preambleLength = preamble;
  m.probeLength = probe;
  m.dataLength = data;
  return m;
}

TEST(RxDataExtract, KeepsTheDataOfEveryWholeBlock) {
  // The lengths are 23, 27 and 28. In each case floor((n - 5) / 6) is 3, so the partial block at
  // the end adds nothing, even when its data is complete.
  for (int32_t extra : {0, 4, 5}) {  // 5: data all there, closing probe cut short
    const DynArray<cdouble> x = ramp(5 + 3 * 6 + extra);
    const auto out = hfwDataExtract(x, smallFrame()).out;
    ASSERT_EQ(out.numel(), 3 * 4) << extra;
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(out[k * 4 + j], x[5 + k * 6 + j]) << k << "," << j;
  }
  // Values are moved, never looked at.
  DynArray<cdouble> odd = ramp(11);
  // Index 5 is the first data sample after the head, and 11 samples hold exactly one block.
  odd[5] = cdouble(kNaN, HUGE_VAL);
  const auto one = hfwDataExtract(odd, smallFrame()).out;
  ASSERT_EQ(one.numel(), 4);
  EXPECT_TRUE(std::isnan(one[0].real()));
  EXPECT_EQ(one[0].imag(), HUGE_VAL);
}

TEST(RxDataExtract, Failures) {
  // The first three rows hold no whole block. The later ones break the layout: a probe of -1 makes
  // the block 3 while the data is 4, probe and data of 0.25 each give a block of 0.5, and a
  // preamble of 2.5 gives a head of 4.5.
  struct Case {
    int32_t n;
    Milstd m;
    const char* id;
  } cases[] = {
      {10, smallFrame(), "Coder:toolbox:reshape_emptyReshapeLimit"},  // H < n < H + L
      {5, smallFrame(), "Coder:toolbox:reshape_emptyReshapeLimit"},
      {0, smallFrame(), "Coder:toolbox:reshape_emptyReshapeLimit"},
      {30, smallFrame(3, -1, 4), check_id::kIndex},                    // dataLength > block
      {30, smallFrame(2.75, 0.25, 0.25), "Coder:MATLAB:NonIntegerInput"},  // block not whole
      {30, smallFrame(2.5, 2, 4), check_id::kInteger},                 // head + 1 not whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureOf([&] { hfwDataExtract(ramp(c.n), c.m); }), c.id) << "n=" << c.n;
}

// -------------------------------------------------------------- deinterleaver

TEST(RxUnshuffle, UndoesTheTransmitGatherBlockByBlock) {
  const Milstd m = modeSetup("short");
  const int32_t W = m.interTable.numel(), blocks = 3;
  std::mt19937 g(4);
  std::vector<double> coded(static_cast<size_t>(W) * blocks);
  for (double& b : coded) b = static_cast<double>(g() % 7) / 2;  // any doubles move
  DynArray<double> sent = DynArray<double>::column(W * blocks);
  // The transmit side gathers: position j of a block takes the coded value at one-based position
  // interTable[j]. Undoing it means scattering, with received value j written to position
  // interTable[j].
  for (int32_t b = 0; b < blocks; ++b)
    for (int32_t j = 0; j < W; ++j) sent[b * W + j] = coded[b * W + static_cast<int32_t>(m.interTable[j]) - 1];
  const auto out = hfwUnshuffle(sent, m).out;
  ASSERT_EQ(out.numel(), W * blocks);
  for (int32_t i = 0; i < W * blocks; ++i) ASSERT_EQ(out[i], coded[i]) << i;
}

// A table with a repeated destination: the later bit wins, and a position no
// bit lands on reads 0, block by block.
TEST(RxUnshuffle, RepeatedDestinationsLeaveZeros) {
  Milstd m;
  // The rate has to differ from 1, because a rate of 1 is refused as a mode without interleaving.
  m.codeRate = 0.75;
  m.interLength = 3;
  m.interTable = DynArray<double>::columnOf({1, 1, 3});
  // In the first block 5 goes to position 1, 6 overwrites it and 7 goes to position 3, giving 6 0
  // 7. The second block gives 9 0 10 by the same steps, with nothing carried over from the first.
  const auto out = hfwUnshuffle(DynArray<double>::columnOf({5, 6, 7, 8, 9, 10}), m).out;
  EXPECT_EQ(std::vector<double>(out.begin(), out.end()), (std::vector<double>{6, 0, 7, 9, 0, 10}));
}

TEST(RxUnshuffle, Failures) {
  Milstd m;
  m.codeRate = 0.75;
  m.interLength = 3;
  m.interTable = DynArray<double>::columnOf({3, 1, 2});
  // Works on a copy of the valid record, so each row breaks one thing and leaves m intact for the
  // others.
  auto with = [&](std::function<void(Milstd&)> change) {
    Milstd c = m;
    change(c);
    return c;
  };
  // The second row is wrong twice, with rate 1 and 7 values for blocks of 3. It expects the
  // interleaving message, which fixes the order of the checks: rate first, then length.
  struct Case {
    int32_t n;
    Milstd m;
    const char* id;
  } cases[] = {
      {6, with([](Milstd& c) { c.codeRate = 1; }), "ERRO! Esta configuracao da forma de onda nao utiliza interleaving."},
      {7, with([](Milstd& c) { c.codeRate = 1; }), "ERRO! Esta configuracao da forma de onda nao utiliza interleaving."},
      {7, m, "Coder:MATLAB:NonIntegerInput"},
      {0, m, "Coder:toolbox:reshape_emptyReshapeLimit"},
      {6, with([](Milstd& c) { c.interTable[1] = 4; }), check_id::kIndex},
      {6, with([](Milstd& c) { c.interTable[2] = 0; }), check_id::kIndex},
      {6, with([](Milstd& c) { c.interTable[0] = 1.5; }), check_id::kInteger},
      {6, with([](Milstd& c) { c.interTable = DynArray<double>::columnOf({2, 1}); }), check_id::kSubAssign},
      {6, with([](Milstd& c) { c.interTable = DynArray<double>::columnOf({4, 1, 2, 3}); }), check_id::kInteger},
      {6, with([](Milstd& c) { c.interTable = DynArray<double>(); }), check_id::kInteger},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureOf([&] { hfwUnshuffle(DynArray<double>::column(c.n), c.m); }), c.id) << "n=" << c.n;
}

// ---------------------------------------------------------------- demodulator

TEST(RxBitRecover, PhasePathUndoesTheRotationsAndTheMapping) {
  const Milstd m = modeSetup("short");  // QPSK on 8-PSK points, 2176-symbol blocks
  // Two blocks, so the scrambler has to restart at the block boundary.
  const int32_t dataLength = static_cast<int32_t>(m.dataLength), N = 2 * dataLength;
  std::mt19937 g(5);
  DynArray<cdouble> received = DynArray<cdouble>::column(N);
  std::vector<int> value(N);
  for (int32_t t = 0; t < N; ++t) {
    value[t] = static_cast<int>(g() % 4);
    const double mapped = m.mapper[value[t]];
    const double sent = std::fmod(mapped + m.scrambler[t % dataLength], 8.0);
    // The gain and the offset must not change a decision. For points on the unit circle the offset
    // turns a symbol of size 0.8 by at most about 4 degrees, far from the 45 degrees that would
    // reach the next quarter-turn region.
    received[t] = m.constellation[static_cast<int>(sent)] * 0.8 + cdouble(0.05, -0.03);
  }
  const BitRecoverOut r = hfwBitRecover(received, m);
  ASSERT_EQ(r.DemodOutDemapIn.numel(), N);
  ASSERT_EQ(r.DemapOut.numel(), 2 * N);
  for (int32_t t = 0; t < N; ++t) {
    ASSERT_EQ(r.DemodOutDemapIn[t], m.mapper[value[t]] / 2) << t;  // quarter turns
    // The high bit comes first: value 2 gives 1, then 0.
    ASSERT_EQ(r.DemapOut[2 * t], value[t] >> 1) << t;
    ASSERT_EQ(r.DemapOut[2 * t + 1], value[t] & 1) << t;
  }
}

// A small phase record: dataLength 2, scrambler values 0 and s.
Milstd phaseRecord(double bitsToSym, double s) {
  Milstd m;
  m.bitsToSym = bitsToSym;
  m.dataLength = 2;
  m.scrambler = DynArray<double>::columnOf({0, s});
  // The identity demapper passes the decided point number straight on. Its eight entries cover up
  // to three bits per symbol.
  m.demapper = DynArray<double>::columnOf({0, 1, 2, 3, 4, 5, 6, 7});
  return m;
}

TEST(RxBitRecover, TiesGoToTheLowerPointAndNaNDecidesPointZero) {
  const double pi = 3.141592653589793;
  // With b bits there are 2^b evenly spaced points, and a scrambler value counts eighths of a turn
  // to take off. In the fourth row the first symbol at 90 degrees is point 1 of four, and the
  // second at 45 degrees less one eighth lands on point 0.
  struct Case {
    double bitsToSym, s;
    cdouble first, second;  // the two received symbols of the block
    double want0, want1;
  } cases[] = {
      {1, 0, {0, 0}, {0, 0}, 0, 0},                   // equally far from both points
      {1, 4, {1, 0}, {1, 0}, 0, 1},                   // scrambler 4: half a turn back
      {2, 2, {0, 1}, {0, 1}, 1, 0},                   // 90 degrees less on the second
      {2, 1, {0, 1}, {std::cos(pi / 4), std::sin(pi / 4)}, 1, 0},
      {3, 3, {kNaN, 1}, {kNaN, kNaN}, 0, 0},
      {3, 7, {1, 0}, {1, 0}, 0, 1},                   // 315 degrees back is 45 forward
  };
  for (const Case& c : cases) {
    DynArray<cdouble> in = DynArray<cdouble>::columnOf({c.first, c.second});
    const BitRecoverOut r = hfwBitRecover(in, phaseRecord(c.bitsToSym, c.s));
    EXPECT_EQ(r.DemodOutDemapIn[0], c.want0) << c.bitsToSym << "/" << c.s;
    EXPECT_EQ(r.DemodOutDemapIn[1], c.want1) << c.bitsToSym << "/" << c.s;
  }
}

// 16-QAM, identity demapper, dataLength 3, scrambler 0, 5, 12.
Milstd xorRecord() {
  // q is a local that nothing reads after the moves, so its arrays can be taken over without a
  // copy.
  Modulation q = modulationEntry(5);
  Milstd m;
  m.bitsToSym = q.bitsToSym;
  m.constellation = std::move(q.constellation);
  m.demapper = std::move(q.demapper);
  m.dataLength = 3;
  m.scrambler = DynArray<double>::columnOf({0, 5, 12});
  return m;
}

TEST(RxBitRecover, ExclusiveOrPathDescramblesTheDecidedNumbers) {
  const Milstd m = xorRecord();
  // The same number under all three scrambler values shows each one at work; the second block then
  // shows that the sequence starts again.
  const int sent[6] = {7, 7, 7, 0, 9, 15};
  DynArray<cdouble> in = DynArray<cdouble>::column(6);
  for (int t = 0; t < 6; ++t) in[t] = m.constellation[sent[t]] + cdouble(0.01, 0.01);
  const BitRecoverOut r = hfwBitRecover(in, m);
  // In numbers the expected row is 7, 2, 11, 0, 12, 3.
  const double want[6] = {7, 7 ^ 5, 7 ^ 12, 0, 9 ^ 5, 15 ^ 12};
  for (int t = 0; t < 6; ++t) EXPECT_EQ(r.DemodOutDemapIn[t], want[t]) << t;
  // 7 ^ 5 = 2: bits 0 0 1 0.
  EXPECT_EQ(r.DemapOut.numel(), 24);
  // Four bits per symbol put the second symbol at elements 4 to 7.
  EXPECT_EQ(std::vector<double>(r.DemapOut.begin() + 4, r.DemapOut.begin() + 8), (std::vector<double>{0, 0, 1, 0}));
}

TEST(RxBitRecover, Failures) {
  // Both helpers start from a record that works and apply one change, so a row fails for that
  // change or for its length n alone.
  auto phase = [](std::function<void(Milstd&)> change) {
    Milstd m = phaseRecord(2, 0);
    change(m);
    return m;
  };
  auto xr = [](std::function<void(Milstd&)> change) {
    Milstd m = xorRecord();
    change(m);
    return m;
  };
  struct Case {
    int32_t n;
    Milstd m;
    const char* id;
  } cases[] = {
      {3, phase([](Milstd&) {}), "Coder:MATLAB:NonIntegerInput"},
      {0, phase([](Milstd&) {}), "Coder:toolbox:reshape_emptyReshapeLimit"},
      {4, phase([](Milstd& m) { m.scrambler = DynArray<double>::columnOf({0, 1, 2}); }),
       "Coder:MATLAB:bsxfun_arrayDimensionsMustMatch"},
      {4, phase([](Milstd& m) { m.scrambler = DynArray<double>::columnOf({1}); }),
       "Coder:toolbox:bsxfun_dynamicExpansion"},
      {4, phase([](Milstd& m) { m.dataLength = 1; }), "Coder:toolbox:bsxfun_dynamicExpansion"},
      {4, phase([](Milstd& m) { m.bitsToSym = 0; }), "Coder:toolbox:autoDimIncompatibility"},
      {4, phase([](Milstd& m) { m.demapper = DynArray<double>::columnOf({0, 1}); }), check_id::kIndex},
      {4, phase([](Milstd& m) { m.demapper = DynArray<double>::columnOf({0, 4, 4, 4}); }),
       "ERRO! Número de bits insuficientes para representar o símbolo (n)."},
      {4, xr([](Milstd&) {}), "Coder:MATLAB:NonIntegerInput"},
      {6, xr([](Milstd& m) { m.constellation = DynArray<cdouble>(); }), "Coder:toolbox:eml_min_or_max_varDimZero"},
      {6, xr([](Milstd& m) { m.constellation = DynArray<cdouble>::columnOf({1.0}); }),
       "Coder:toolbox:autoDimIncompatibility"},
      {6, xr([](Milstd& m) { m.scrambler = DynArray<double>::columnOf({0, 1}); }),
       "Coder:MATLAB:bsxfun_arrayDimensionsMustMatch"},
  };
  for (const Case& c : cases) {
    DynArray<cdouble> in = DynArray<cdouble>::column(c.n);
    // The input decides whether the demapper rows fail at all. Point 3 of four lies past the end
    // of the two-entry demapper, and in {0, 4, 4, 4} it selects 4, which does not fit in two bits.
    for (cdouble& v : in) v = cdouble(0, -1);  // point 3 of four, 6 of eight, 9 of 16-QAM
    EXPECT_EQ(failureOf([&] { hfwBitRecover(in, c.m); }), c.id) << "n=" << c.n;
  }
}

}  // namespace
