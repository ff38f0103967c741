// Mode setup and its tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "params/bits.h"
#include "params/milstd.h"
#include "params/tables.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

using namespace hfw;

namespace {

// Checks mode setup from the bit conversions up to the finished preamble and probe frames. config
// fills a VarMilstd, hfwModeSetup turns it into a Milstd, and the tests compare its fields with
// stored values or with values recomputed here from a formula. messageOf turns a rejected
// configuration into text, so accepted and rejected cases fit one table, and dibitOf reads Walsh
// symbols back out of the preamble. The tests share no mutable state: each builds the
// configurations it needs.
VarMilstd config(const char* mode, double M, double N_tlc, double N_fixa, double codLength) {
  VarMilstd v;
  v.modointer = mode;
  v.M = M;
  v.N_tlc = N_tlc;
  v.N_fixa = N_fixa;
  v.codLength = codLength;
  return v;
}

// An empty string means the configuration was accepted. Only RunError is caught, so another
// exception type still fails the calling test.
std::string messageOf(const VarMilstd& v) {
  try {
    hfwModeSetup(v);
  } catch (const RunError& e) {
    return e.message();
  }
  return "";
}

// Reads the dibit of a 256-symbol Walsh symbol `sym` against the spreading
// sequence recovered from a reference symbol of known dibit `refDibit`.
int dibitOf(const cdouble* sym, const cdouble* ref, int refDibit) {
  // Row d holds the four signs that carry dibit d. The pattern repeats every four symbols, so the
  // first four of the 256 are enough to identify it.
  static constexpr int w[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
  int pattern[4];
  // Both symbols must share one spreading sequence pn. As the signs are their own inverses, ref[t]
  // * w[refDibit][t] gives pn[t] back, and the quotient is the wanted sign. With refDibit 1, dibit
  // 2 and t = 1: ref is -pn, times -1 is pn, and sym / pn is 1 = w[2][1]. lround absorbs the
  // rounding of the division.
  for (int t = 0; t < 4; ++t) pattern[t] = std::lround(std::real(sym[t] / (ref[t] * double(w[refDibit][t]))));
  for (int d = 0; d < 4; ++d) {
    bool same = true;
    for (int t = 0; t < 4; ++t) same = same && pattern[t] == w[d][t];
    if (same) return d;
  }
  // -1 is no valid dibit, so a symbol that matches no row fails the caller's comparison.
  return -1;
}

}  // namespace

// The shortcuts (whole numbers as integer bits, floor without the C library)
// give the bits of the plain formula rem(floor(v * 2^(1-n+j)), 2), signed
// zeros and values beyond them included.
TEST(ParamsBits, ShortcutsMatchThePlainFormula) {
  // Compares representations because == would accept 0.0 for -0.0 and would reject a NaN against
  // itself.
  auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  // The values around 4503599627370496 (2^52) straddle the point from which doubles have no
  // fractional part. The tiny negative one must floor to -1, not to zero.
  for (double x : {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5, 1e-300, -1e-300, 4503599627370495.5, -4503599627370495.5,
                   4503599627370496.0, 9007199254740993.0, -1e300, inf, -inf, nan})
    EXPECT_TRUE(sameBits(floorOf(x), std::floor(x))) << x;
  // 31 bits just hold the largest value below, 2147483647 = 2^31 - 1.
  const int n = 31;
  const double values[] = {0.0, -0.0, 1.0, 6.0, 7.0, 2147483647.0, 1073741824.5, 3.25};
  const auto bits = int2bin(DynArray<double>::columnOf({values[0], values[1], values[2], values[3], values[4], values[5],
                                                        values[6], values[7]}),
                            n);
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < n; ++j) {
      // Bit 0 is the most significant. For 6, j = 28 scales by 1/4 and floors 1.5 to 1, j = 29
      // gives 3 and j = 30 gives 6; their parities 1, 1, 0 are the last three bits.
      const double f = std::floor(values[k] * std::pow(2.0, 1 - n + j));
      // Each value takes n consecutive entries, hence k * n + j. For -0.0 the expected bit is
      // +0.0, because -0.0 minus -0.0 is +0.0.
      EXPECT_TRUE(sameBits(bits[k * n + j], f - 2.0 * std::floor(f * 0.5))) << values[k] << " bit " << j;
    }
}

TEST(ParamsBits, Conversions) {
  auto a = int2bin(5, 5);
  EXPECT_EQ(std::vector<double>(a.begin(), a.end()), (std::vector<double>{0, 0, 1, 0, 1}));
  auto b = int2bin(DynArray<double>::columnOf({1, 2}), 2);
  EXPECT_EQ(std::vector<double>(b.begin(), b.end()), (std::vector<double>{0, 1, 1, 0}));
  try {
    // 4 needs three bits and two hold at most 3. FAIL is reached only if nothing was thrown.
    int2bin(4, 2);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(), "ERRO! Número de bits insuficientes para representar o símbolo (n).");
  }
  EXPECT_EQ(bin2int(DynArray<double>::columnOf({0, 0, 1}), 3)[0], 1);
  // The bits are taken in pairs, 10 and 11, which gives 2 and 3 in a single row.
  auto c = bin2int(DynArray<double>::columnOf({1, 0, 1, 1}), 2);
  EXPECT_EQ(c.rows(), 1);
  EXPECT_EQ(c.cols(), 2);
  EXPECT_EQ(c[0], 2);
  EXPECT_EQ(c[1], 3);
  try {
    // Three bits do not divide into groups of two, so this must throw rather than drop or pad the
    // odd bit.
    bin2int(DynArray<double>::columnOf({1, 0, 1}), 2);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.identifier(), "Coder:MATLAB:NonIntegerInput");
  }
}

// Several cases break more than one rule at once, and the expected text fixes which check reports
// first. For example, N_fixa = 1 with M = 2 also has the invalid codLength 8, yet the N_fixa
// message must win. NaN has its own case because a plain range test written with < and > is false
// for it. The last two cases are the accepted extremes.
TEST(ParamsModeSetup, ValidationMessagesInOrder) {
  const std::string mMsg = "ERRO! O número de repetições do superquadro deve estar entre 1 e 32 (varmilstd.M).";
  const std::string modeMsg = "ERRO! Modo interleaving inválido (varmilstd.modointer).";
  struct Case {
    VarMilstd v;
    std::string message;
  } cases[] = {
      {config("Short", 1, 0, 9, 7), modeMsg},
      {config("short ", 0, 300, 2, 8), modeMsg},  // mode first, whatever else is wrong
      {config("", 1, 0, 9, 7), modeMsg},
      {config("short", 0, 300, 9, 7), mMsg},  // M before N_tlc
      {config("short", 33, 0, 9, 7), mMsg},
      {config("short", 1.5, 0, 9, 7), mMsg},
      {config("short", NAN, 0, 9, 7), mMsg},
      {config("short", 1, 256, 9, 7), "ERRO! O número de blocos TLC deve estar entre 0 e 255 (varmilstd.N_tlc)"},
      {config("short", 1, 0.5, 9, 7), "ERRO! O número de blocos TLC deve estar entre 0 e 255 (varmilstd.N_tlc)"},
      {config("short", 1, 0, 2, 8),
       "ERRO! O tamanho da subseção fixa do superquadro deve ser 1 ou 9 (varmilstd.N_fixa)."},
      {config("short", 2, 0, 1, 8),
       "ERRO! Quando o tamanho da subseção fixa (varmilstd.N_fixa) for 1, o número e repetições do subquadro "
       "(varmilstd.M) também deverá ser 1."},
      {config("short", 1, 0, 9, 8), "ERRO! Constraint Length do codificador deve ser 7 ou 9 (varmilstd.codLength)."},
      {config("short", 1, 0, 1, 7), ""},
      {config("short", 32, 255, 9, 9), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf(c.v), c.message) << c.v.modointer << " " << c.v.M;
}

TEST(ParamsModeSetup, SelectedEntriesAndScalars) {
  const Milstd m = hfwModeSetup(config("long", 1, 0, 9, 9));
  EXPECT_EQ(m.symbolRate, 19200);
  EXPECT_EQ(m.bitsToSym, 2);
  // The mapper gives constellation point numbers: two bits use every second 8-PSK point.
  // Neighbouring points 0, 2, 4, 6 carry 0, 1, 3, 2, so they differ in one bit.
  EXPECT_EQ(std::vector<double>(m.mapper.begin(), m.mapper.end()), (std::vector<double>{0, 2, 6, 4}));
  EXPECT_EQ(std::vector<double>(m.demapper.begin(), m.demapper.end()), (std::vector<double>{0, 1, 3, 2}));
  // Halving the point number gives the demapper index, and the round trip must return v: 2 maps to
  // point 6, index 3, and demapper[3] is 2.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(m.demapper[static_cast<int>(m.mapper[v] / 2)], v);
  // 8-PSK points exactly as double evaluation gives them.
  const double pts[8][2] = {{1, 0},
                            {0.7071067811865476, 0.7071067811865475},
                            {6.123233995736766e-17, 1},
                            {-0.7071067811865475, 0.7071067811865476},
                            {-1, 1.2246467991473532e-16},
                            {-0.7071067811865477, -0.7071067811865475},
                            {-1.8369701987210297e-16, -1},
                            {0.7071067811865474, -0.7071067811865477}};
  // Exact equality is intended: residues such as 6.1e-17 instead of 0 are part of the expected
  // result, and the preamble test relies on them too.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(m.constellation[k], cdouble(pts[k][0], pts[k][1])) << k;
  EXPECT_EQ(m.dataFramesPerInter, 64);
  // 64 frames of 2176 symbols at 2 bits make 278528 coded bits; at rate 3/4 they carry 208896
  // input bits.
  EXPECT_EQ(m.interLength, 278528);
  EXPECT_EQ(m.inputBitsPerInter, 208896);
  EXPECT_EQ(m.interIncrement, 35361);
  EXPECT_EQ(m.codeRate, 0.75);
  EXPECT_EQ(m.genPolinomials.rows(), 1);
  EXPECT_EQ(m.genPolinomials[0], 561);
  EXPECT_EQ(m.genPolinomials[1], 753);
  // Two generators turn three input bits into six coded bits, and the four ones keep four of them,
  // which gives the rate 3/4. Constraint length 7 keeps as many, but at other positions.
  EXPECT_EQ(std::vector<double>(m.puncturingMask.begin(), m.puncturingMask.end()),
            (std::vector<double>{1, 1, 1, 0, 1, 0}));
  EXPECT_EQ(m.repFactor, 1);
  EXPECT_EQ(m.dataLength, 2176);
  EXPECT_EQ(m.probeLength, 272);
  ASSERT_EQ(m.interTable.numel(), 278528);
  std::vector<bool> seen(278528, false);
  for (double v : m.interTable) {
    // The range tests come first so that seen is never indexed out of bounds. As many distinct
    // values as there are places, all within 1 to 278528, prove the table a permutation.
    ASSERT_TRUE(v >= 1 && v <= 278528 && !seen[static_cast<size_t>(v) - 1]);
    seen[static_cast<size_t>(v) - 1] = true;
  }
  const Milstd s = hfwModeSetup(config("short", 1, 0, 9, 7));
  EXPECT_EQ(std::vector<double>(s.puncturingMask.begin(), s.puncturingMask.end()),
            (std::vector<double>{1, 1, 1, 0, 0, 1}));
  EXPECT_EQ(s.genPolinomials[0], 133);
  EXPECT_EQ(s.interLength, 17408);
  EXPECT_EQ(s.interIncrement, 2177);
}

TEST(ParamsTables, EveryEntry) {
  // Interleaver: every waveform 6 mode, and the tables' corners.
  const double w6[4][4] = {{1, 4352, 3264, 545}, {4, 17408, 13056, 2177}, {16, 69632, 52224, 8705},
                           {64, 278528, 208896, 35361}};
  for (int mode = 1; mode <= 4; ++mode) {
    const auto b = interleaverBlock(6, mode);
    EXPECT_EQ(b[0], w6[mode - 1][0]);
    EXPECT_EQ(b[1], w6[mode - 1][1]);
    EXPECT_EQ(b[2], w6[mode - 1][2]);
    EXPECT_EQ(interleaverIncrement(6, mode), w6[mode - 1][3]);
  }
  EXPECT_EQ(interleaverBlock(1, 1)[2], 136);
  EXPECT_EQ(interleaverBlock(12, 4)[1], 983040);
  EXPECT_EQ(interleaverIncrement(0, 2), 81);
  EXPECT_EQ(interleaverIncrement(12, 4), 124801);
  // Coding table: sizes and a few masks.
  EXPECT_EQ(codingEntry(1).mask.rows(), 2);
  EXPECT_EQ(codingEntry(16).mask.rows(), 18);
  EXPECT_EQ(codingEntry(17).repFactor, 0);
  EXPECT_EQ(codingEntry(7).repFactor, 8);
  const auto c13 = codingEntry(13);
  EXPECT_EQ(c13.mask(2, 0), 1);
  EXPECT_EQ(c13.mask(2, 1), 0);
  // Modulations: sizes, identity tables, a few stored points, peak amplitude 1.
  const int bits[9] = {0, 1, 1, 2, 3, 4, 5, 6, 8};
  for (int e = 1; e <= 8; ++e) {
    const auto mod = modulationEntry(e);
    EXPECT_EQ(mod.bitsToSym, bits[e]);
    // Every branch comes to 2 to the power of bitsToSym, for example 4 for entry 3 and 256 for
    // entry 8.
    EXPECT_EQ(mod.mapper.numel(), e <= 4 ? (e <= 2 ? 2 : (e == 3 ? 4 : 8)) : 1 << bits[e]);
  }
  const auto q16 = modulationEntry(5).constellation;
  EXPECT_EQ(q16[3], cdouble(0.258819, 0.258819));
  EXPECT_EQ(q16[14], cdouble(-1.0, 0.0));
  const auto q32 = modulationEntry(6).constellation;
  EXPECT_EQ(q32[9], cdouble(-0.984849, 0.173415));
  EXPECT_EQ(q32[27], cdouble(-0.173415, -0.984849));
  const auto q64 = modulationEntry(7).constellation;
  EXPECT_EQ(q64[25], cdouble(0.353057, 0.588429));
  EXPECT_EQ(q64[60], cdouble(-0.360142, -0.932897));
  const auto q256 = modulationEntry(8).constellation;
  EXPECT_EQ(q256[17], cdouble(0.056433, 0.998304));
  // From point 17, adding 8 mirrors the imaginary part and adding 128 mirrors the real part.
  EXPECT_EQ(q256[17 + 8], cdouble(0.056433, -0.998304));
  EXPECT_EQ(q256[17 + 128], cdouble(-0.056433, 0.998304));
  EXPECT_EQ(q256[119], cdouble(0.282166, 0.282166));
  std::set<std::pair<double, double>> distinct;
  for (double k = 0; k < 256; ++k) distinct.insert({q256[k].real(), q256[k].imag()});
  // Fewer than 256 distinct pairs would mean that two symbols share a point and cannot be told
  // apart.
  EXPECT_EQ(distinct.size(), 256u);
}

TEST(ParamsScrambler, Sequence) {
  const auto s = scramblerSequence(2176, 3);
  const double first[24] = {1, 0, 0, 1, 4, 0, 3, 0, 1, 7, 4, 2, 5, 1, 4, 5, 7, 2, 6, 6, 1, 1, 2, 1};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(s[i], first[i]) << i;
  const double last[8] = {5, 7, 0, 6, 7, 7, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s[2168 + i], last[i]);
  double sum = 0;
  for (double v : s) sum += v;
  // The sum covers the middle of the sequence, which the comparisons at both ends leave out.
  EXPECT_EQ(sum, 7626);
  const auto h4 = scramblerSequence(6, 4);
  const double four[6] = {1, 0, 2, 4, 12, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h4[i], four[i]);
}

TEST(ParamsInterleaver, Table) {
  const Milstd m = hfwModeSetup(config("ultrashort", 1, 0, 9, 7));
  // Each entry adds the increment 545 and wraps at the interleaver length 4352: 3816 + 545 = 4361
  // becomes 9.
  const double start[10] = {1, 546, 1091, 1636, 2181, 2726, 3271, 3816, 9, 554};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m.interTable[i], start[i]);
}

TEST(ParamsPreamble, LengthsSectionsAndProbes) {
  struct Case {
    double M, N_tlc, N_fixa;
    int32_t length;
  } cases[] = {{1, 0, 1, 2560}, {32, 255, 9, 212736}, {3, 2, 9, 512 + 3 * 4608}};
  // Each TLC block adds 256 symbols. A superframe has 4608 symbols with N_fixa = 9 and 2560 with
  // N_fixa = 1, so the second case is 255 * 256 + 32 * 4608 = 212736.
  for (const auto& c : cases) {
    const Milstd m = hfwModeSetup(config("long", c.M, c.N_tlc, c.N_fixa, 9));
    EXPECT_EQ(m.preambleLength, c.length);
    EXPECT_EQ(m.preambleFrame.numel(), c.length);
  }

  // TLC section: conjugate of pnFixed, so the first symbol is the conjugate of point 2.
  const Milstd t = hfwModeSetup(config("long", 1, 1, 9, 9));
  EXPECT_EQ(t.preambleFrame[0], cdouble(6.123233995736766e-17, -1));

  // WID dibits, decoded against the first WID symbol (always dibit 1).
  struct Wid {
    const char* mode;
    double cod;
    int dibits[5];
  } wids[] = {{"long", 9, {1, 2, 3, 2, 1}}, {"ultrashort", 7, {1, 2, 0, 0, 2}}};
  for (const auto& w : wids) {
    const Milstd m = hfwModeSetup(config(w.mode, 1, 0, 1, w.cod));
    // With no TLC block and N_fixa = 1, one fixed symbol (256) and four count symbols (1024)
    // precede the WID.
    const cdouble* wid = m.preambleFrame.data() + 256 + 1024;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dibitOf(wid + 256 * i, wid, 1), w.dibits[i]) << w.mode << i;
  }

  // Count subsections with M = 3 carry 2, 1, 0; count 2 gives dibits (2, 2, 0, 2).
  const Milstd m3 = hfwModeSetup(config("long", 3, 0, 9, 9));
  const int32_t sf = 4608;
  // 2304 skips the nine fixed symbols of a superframe. Dibit 0 has only positive signs, so the
  // last count section is the bare spreading sequence and serves as the reference for the first.
  const cdouble* lastCount = m3.preambleFrame.data() + 2 * sf + 2304;  // count 0: dibits (0, 0, 0, 0)
  const cdouble* firstCount = m3.preambleFrame.data() + 2304;
  const int expect2[4] = {2, 2, 0, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dibitOf(firstCount + 256 * i, lastCount + 256 * i, 0), expect2[i]);
  // One-superframe preamble with N_fixa = 1: fixed dibit 3 against the fixed-section sequence.
  const Milstd m1 = hfwModeSetup(config("long", 1, 1, 1, 9));
  // The TLC block is conj(pnFixed); the fixed symbol of dibit 3 is pattern 3 times pnFixed.
  for (int tt = 0; tt < 256; ++tt) {
    const cdouble pn = std::conj(m1.preambleFrame[tt]);
    const double w = (tt % 4 == 0 || tt % 4 == 3) ? 1 : -1;
    // Conjugation and multiplication by 1 or -1 do not round, so the parts can be compared
    // exactly.
    EXPECT_EQ(m1.preambleFrame[256 + tt], cdouble(w * pn.real(), w * pn.imag())) << tt;
  }

  // Probes: Frank sequence repeated, the shifted probe half a period later.
  const auto& p = m1.probeFrame;
  const auto& ps = m1.probeShiftFrame;
  ASSERT_EQ(p.numel(), 272);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], cdouble(1, 0));
  // The sequence has a period of 144 symbols, so half a period is 72. The 272 symbols of a probe
  // hold one full period and 128 symbols of the next.
  EXPECT_EQ(ps[0], p[72]);
  EXPECT_EQ(p[144], p[0]);
  for (int tt = 0; tt < 272; ++tt) {
    const int k = tt % 144;
    // Row k / 12 times column k % 12 is reduced modulo 12 before scaling, which keeps the angle
    // within one turn. For k = 27 the product is 2 * 3 = 6, the phase is -pi and the point is -1.
    const double ph = -2 * M_PI * ((k / 12) * (k % 12) % 12) / 12.0;
    EXPECT_NEAR(p[tt].real(), std::cos(ph), 2e-13);
    EXPECT_NEAR(p[tt].imag(), std::sin(ph), 2e-13);
  }
}
