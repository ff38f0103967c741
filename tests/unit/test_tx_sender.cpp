// Transmitter stages and the transmitter entry on small hand-made records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"
#include "params/milstd.h"
#include "runtime/checks.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"
#include "tx/block_coding.h"
#include "fec/convcoder.h"
#include "tx/interleave_map.h"
#include "tx/multiplexer.h"
#include "tx/sender.h"

using namespace hfw;

namespace {

using hfw::test_support::errorOf;
using hfw::test_support::Vec;
using hfw::test_support::vec;
using hfw::test_support::col;


DynArray<cdouble> ccol(std::initializer_list<cdouble> v) { return DynArray<cdouble>::columnOf(v); }



bool names(const RunError& e, const char* variable) {
  return e.message().find(std::string("'") + variable + "'") != std::string::npos;
}

// A consistent record small enough to follow by hand: 8 data bits per
// interleaver block, each coded bit sent twice (generators "1" and "1", no
// puncturing), 4 QPSK symbols per data block, 2-symbol probes, 3-symbol preamble.
Milstd tinyMilstd() {
  Milstd m;
  m.symbolRate = 19200;
  m.bitsToSym = 2;
  m.mapper = col({0, 2, 6, 4});
  m.demapper = col({0, 1, 3, 2});
  m.constellation = DynArray<cdouble>::column(8);
  for (int k = 0; k < 8; ++k) m.constellation[k] = cdouble(std::cos(2 * M_PI * k / 8), std::sin(2 * M_PI * k / 8));
  m.dataFramesPerInter = 2;
  m.interLength = 16;
  m.inputBitsPerInter = 8;
  m.interIncrement = 3;
  m.codeRate = 0.5;
  m.codLength = 1;
  m.genPolinomials = DynArray<double>::matrix(1, 2);
  m.genPolinomials[0] = 1;
  m.genPolinomials[1] = 1;
  m.puncturingMask = col({1, 1, 1, 1});
  m.repFactor = 1;
  m.dataLength = 4;
  m.probeLength = 2;
  m.scrambler = col({1, 0, 3, 5});
  m.preambleFrame = ccol({{1, 0}, {0, 1}, {-1, 0}});
  m.preambleLength = 3;
  m.probeFrame = ccol({{2, 0}, {0, 2}});
  m.probeShiftFrame = ccol({{3, 0}, {0, 3}});
  m.interTable = DynArray<double>::column(16);
  for (int k = 0; k < 16; ++k) m.interTable[k] = std::fmod(k * 3.0, 16.0) + 1;
  return m;
}

// Records every host call and forwards it to a NativeHost.
class RecordingHost final : public Host {
 public:
  explicit RecordingHost(uint32_t initial) : inner(initial) {}
  std::unique_ptr<SavedSettings> seed(double s) override {
    calls.push_back("seed");
    return inner.seed(s);
  }
  void restore(const SavedSettings& saved) override {
    calls.push_back("restore");
    inner.restore(saved);
  }
  DynArray<double> rand(double n) override {
    calls.push_back("rand");
    randCount = n;
    if (failRand) throw RunError(ErrorKind::Check, "hfw:host:callFailed", "rand failed");
    return inner.rand(n);
  }
  DynArray<double> randn(double r, double c) override {
    calls.push_back("randn");
    return inner.randn(r, c);
  }
  NativeHost inner;
  std::vector<std::string> calls;
  double randCount = -1;
  bool failRand = false;
};

// The next few values of the caller's stream equal those of an untouched generator.
void expectStreamUntouched(RecordingHost& host, uint32_t initial) {
  NativeHost fresh(initial);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(host.inner.uniform(), fresh.uniform());
}

}  // namespace

TEST(TxSender, HostCallsAndCallerStream) {
  const Milstd m = tinyMilstd();
  {
    RecordingHost host(99);
    const SenderOut out = hfwSender(m, 3, 5, host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"seed", "rand", "restore"}));
    EXPECT_EQ(host.randCount, 24);
    EXPECT_EQ(out.BitInCodIn.numel(), 24);
    expectStreamUntouched(host, 99);
  }
  // Failures after seeding: the count is rejected before drawing, the host's
  // rand fails, or a later stage fails. The caller's settings come back each time.
  struct Case {
    double nframe;
    bool failRand;
    const char* id;
    std::vector<std::string> calls;
  } cases[] = {
      {0.1, false, "Coder:MATLAB:NonIntegerInput", {"seed", "restore"}},
      {INFINITY, false, "Coder:MATLAB:NonIntegerInput", {"seed", "restore"}},
      {1e9, false, "Coder:MATLAB:pmaxsize", {"seed", "restore"}},
      {-1, false, check_id::kNonNegative, {"seed", "restore"}},
      {1, true, "hfw:host:callFailed", {"seed", "rand", "restore"}},
      {1.5, false, "Coder:MATLAB:NonIntegerInput", {"seed", "rand", "restore"}},
      {0, false, "Coder:toolbox:reshape_emptyReshapeLimit", {"seed", "rand", "restore"}},
  };
  for (const Case& c : cases) {
    RecordingHost host(99);
    host.failRand = c.failRand;
    EXPECT_EQ(errorOf([&] { hfwSender(m, c.nframe, 5, host); }).identifier(), c.id) << c.nframe;
    EXPECT_EQ(host.calls, c.calls) << c.nframe;
    expectStreamUntouched(host, 99);
  }
}

TEST(TxSender, SameArgumentsSameRecord) {
  const Milstd m = tinyMilstd();
  NativeHost host(1);
  const SenderOut a = hfwSender(m, 2, 42, host);
  host.uniform();  // the caller's own draws do not matter
  const SenderOut b = hfwSender(m, 2, 42, host);
  EXPECT_EQ(vec(a.BitInCodIn), vec(b.BitInCodIn));
  EXPECT_EQ(vec(a.ScrambOutMultiplexIn), vec(b.ScrambOutMultiplexIn));
  const SenderOut c = hfwSender(m, 2, 43, host);
  EXPECT_NE(vec(a.BitInCodIn), vec(c.BitInCodIn));
}

// Every block is rotated by codLength before encoding: its first codLength - 1
// bits move to its end. With generators "1", "1" each rotated bit is sent twice.
TEST(TxBlockCoding, RotationByCodLength) {
  for (double c : {1.0, 2.0, 3.0, 8.0, 9.0}) {
    Milstd m = tinyMilstd();
    m.codLength = c;
    NativeHost host;
    const SenderOut out = hfwSender(m, 2, 7, host);
    const Vec bits = vec(out.BitInCodIn);
    Vec expected;
    for (int k = 0; k < 2; ++k)
      for (int t = 0; t < 8; ++t) {
        const double b = bits[static_cast<std::size_t>(k * 8 + (t + static_cast<int>(c) - 1) % 8)];
        expected.insert(expected.end(), {b, b});
      }
    EXPECT_EQ(vec(out.CodOutInterIn), expected) << "codLength " << c;
  }
  struct Case {
    double c;
    const char* id;
  } bad[] = {{10, check_id::kIndex}, {0, check_id::kIndex}, {2.5, check_id::kInteger}};
  for (const Case& b : bad) {
    Milstd m = tinyMilstd();
    m.codLength = b.c;
    NativeHost host;
    const RunError e = errorOf([&] { hfwSender(m, 1, 7, host); });
    EXPECT_EQ(e.identifier(), b.id) << b.c;
    EXPECT_TRUE(names(e, "dados_cod")) << e.message();
  }
}

// The coded path on the waveform's own parameters equals convcoder_puncturing
// applied to every rotated block.
TEST(TxBlockCoding, BlocksMatchConvcoderOnRotatedBlocks) {
  VarMilstd v;
  v.modointer = "ultrashort";
  v.M = 1;
  v.N_tlc = 0;
  v.N_fixa = 1;
  v.codLength = 9;
  const Milstd m = hfwModeSetup(v);
  NativeHost host;
  const SenderOut out = hfwSender(m, 2, 3, host);
  const DynArray<double> G = stackGenerator(generatorFromOctal(m.genPolinomials), m.repFactor);
  for (int k = 0; k < 2; ++k) {
    const int N = static_cast<int>(m.inputBitsPerInter), c = static_cast<int>(m.codLength);
    DynArray<double> block = DynArray<double>::column(N);
    for (int t = 0; t < N; ++t) block[t] = out.BitInCodIn[k * N + (t + c - 1) % N];
    const Vec coded = vec(convcoder_puncturing(block, G, m.puncturingMask));
    const Vec got(out.CodOutInterIn.begin() + k * 4352, out.CodOutInterIn.begin() + (k + 1) * 4352);
    EXPECT_EQ(got, coded);
  }
  EXPECT_EQ(out.MultiplexOut.numel(), m.preambleLength + 272 + 2 * (2176 + 272));
}

TEST(TxSender, UncodedPathCopiesTheBits) {
  Milstd m = tinyMilstd();
  m.codeRate = 1;
  m.genPolinomials[0] = -3;  // never read on this path
  m.interTable = col({99});
  NativeHost host;
  const SenderOut out = hfwSender(m, 2, 11, host);
  EXPECT_EQ(out.BitInCodIn.numel(), 16);
  EXPECT_EQ(vec(out.CodOutInterIn), vec(out.BitInCodIn));
  EXPECT_EQ(vec(out.InterOutMapIn), vec(out.BitInCodIn));
  EXPECT_EQ(out.MapOutScrambIn.numel(), 8);
  EXPECT_EQ(out.ModConstellation.numel(), 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(out.ComplexPSKSymbols[k], m.constellation[static_cast<int>(out.ScrambOutMultiplexIn[k])]);
    EXPECT_EQ(out.ModConstellation[k], m.constellation[k]);
  }
}

TEST(TxInterleave, RowsGatheredThroughTable) {
  const DynArray<double> blocks = col({1, 2, 3, 4, 5, 6});  // two blocks of three
  EXPECT_EQ(vec(interleave(blocks, 3, col({3, 1, 2}))), (Vec{3, 1, 2, 6, 4, 5}));
  // A repeated row is copied twice, an omitted one is dropped; a short table gives short blocks.
  EXPECT_EQ(vec(interleave(blocks, 3, col({2, 2}))), (Vec{2, 2, 5, 5}));

  struct Case {
    double entry;
    const char* id;
  } bad[] = {{1.5, check_id::kInteger}, {4, check_id::kIndex}, {0, check_id::kIndex}};
  for (const Case& b : bad) {
    const RunError e = errorOf([&] { interleave(blocks, 3, col({1, b.entry})); });
    EXPECT_EQ(e.identifier(), b.id);
    EXPECT_TRUE(names(e, "dados_inter")) << e.message();
  }
}

TEST(TxMapping, SymbolsAndMapperChecks) {
  const DynArray<double> mapper8 = col({1, 0, 2, 3, 6, 7, 5, 4});
  // 1 0 1 is symbol 5, sent as mapper(6).
  EXPECT_EQ(vec(mapSymbols(col({1, 0, 1, 0, 0, 0}), 3, mapper8)), (Vec{7, 1}));
  const RunError e = errorOf([] { mapSymbols(col({1, 0, 1}), 3, col({0, 2, 6, 4})); });
  EXPECT_EQ(e.identifier(), check_id::kIndex);
  EXPECT_TRUE(names(e, "milstd.mapper")) << e.message();
  EXPECT_EQ(errorOf([] { mapSymbols(col({1, 0, 1}), 2, col({0, 2, 6, 4})); }).identifier(),
            "Coder:MATLAB:NonIntegerInput");
}

TEST(TxScramble, ModuloAndExclusiveOr) {
  struct Case {
    double bitsToSym, mapped, key, expected;
  } cases[] = {
      {2, 5, 6, 3},  {3, 7, 0, 7},        {4, 5, 12, 9},
      {4, 2.5, 12, 15},                    // 2.5 is taken as 3
      {6, 70000, 12, 65523},               // 70000 saturates to 65535
      {NAN, 5, 12, 9},                     // anything but bitsToSym <= 3 is exclusive-or
  };
  for (const Case& c : cases)
    EXPECT_EQ(scramble(col({c.mapped}), Dims{1, 1}, c.bitsToSym, col({c.key}))[0], c.expected) << c.mapped;

  // The scrambler restarts at the first symbol of every block.
  EXPECT_EQ(vec(scramble(col({1, 2, 3, 1, 2, 3}), Dims{3, 2}, 2, col({7, 7, 1}))), (Vec{0, 1, 4, 0, 1, 4}));

  EXPECT_EQ(errorOf([] { scramble(col({1, 2, 3}), Dims{3, 1}, 2, col({0, 0, 0, 0})); }).identifier(),
            "Coder:MATLAB:bsxfun_arrayDimensionsMustMatch");
  EXPECT_EQ(errorOf([] { scramble(col({1, 2}), Dims{1, 2}, 2, col({0, 0})); }).identifier(),
            "Coder:toolbox:bsxfun_dynamicExpansion");
  EXPECT_EQ(errorOf([] { scramble(col({1, 2, 3}), Dims{3, 1}, 2, col({0})); }).identifier(),
            "Coder:toolbox:bsxfun_dynamicExpansion");
}

TEST(TxScramble, PointLookupChecks) {
  const DynArray<cdouble> points = ccol({{1, 0}, {0, 1}});
  EXPECT_EQ(lookupPoints(col({1, 0}), points)[0], cdouble(0, 1));
  for (double bad : {2.0, -1.0, 0.5}) {
    const RunError e = errorOf([&] { lookupPoints(col({0, bad}), points); });
    EXPECT_TRUE(names(e, "milstd.constellation")) << e.message();
  }
}

// One data symbol and one probe symbol per block keep the 127-block frame small.
TEST(TxMultiplexer, ShiftedProbesAndProbeInfo) {
  const DynArray<cdouble> pre = ccol({{9, 9}, {8, 8}});
  const DynArray<cdouble> probe = ccol({{1, 0}});
  const DynArray<cdouble> shifted = ccol({{0, 1}});
  struct Case {
    int32_t blocks;
    std::vector<int> shiftedAfter;
  } cases[] = {{1, {}}, {62, {}}, {63, {63}}, {126, {63}}, {127, {63, 127}}};
  for (const Case& c : cases) {
    DynArray<cdouble> data = DynArray<cdouble>::column(c.blocks);
    for (int k = 0; k < c.blocks; ++k) data[k] = cdouble(100 + k, 0);
    const DynArray<cdouble> out = multiplex(data, Dims{1, c.blocks}, pre, probe, shifted);
    ASSERT_EQ(out.numel(), 3 + 2 * c.blocks);
    EXPECT_EQ(out[0], pre[0]);
    EXPECT_EQ(out[1], pre[1]);
    EXPECT_EQ(out[2], probe[0]);  // the first probe is never shifted
    std::vector<int> seen;
    for (int k = 1; k <= c.blocks; ++k) {
      EXPECT_EQ(out[3 + 2 * (k - 1)], cdouble(100 + k - 1, 0));
      const cdouble p = out[3 + 2 * (k - 1) + 1];
      if (p == shifted[0]) seen.push_back(k);
      else EXPECT_EQ(p, probe[0]);
    }
    EXPECT_EQ(seen, c.shiftedAfter) << c.blocks << " blocks";

    const DynArray<double> info = probeInfo(out.numel(), 2, 1, 1);
    ASSERT_EQ(info.numel(), out.numel());
    for (int i = 0; i < info.numel(); ++i) EXPECT_EQ(info[i], i < 3 || (i - 3) % 2 == 1 ? 1.0 : 0.0) << i;
  }
  // A shifted probe of another length fails only once one is placed.
  const DynArray<cdouble> longShift = ccol({{0, 1}, {0, 1}});
  EXPECT_NO_THROW(multiplex(DynArray<cdouble>::column(62), Dims{1, 62}, pre, probe, longShift));
  EXPECT_EQ(errorOf([&] { multiplex(DynArray<cdouble>::column(63), Dims{1, 63}, pre, probe, longShift); })
                .identifier(),
            check_id::kSubAssign);
  // The shifted probe is its product with 1 + 0i: an infinite part makes the other NaN.
  const DynArray<cdouble> out =
      multiplex(DynArray<cdouble>::column(63), Dims{1, 63}, pre, probe, ccol({{INFINITY, 0}}));
  EXPECT_EQ(out[3 + 2 * 62 + 1].real(), INFINITY);
  EXPECT_TRUE(std::isnan(out[3 + 2 * 62 + 1].imag()));
}

TEST(TxMultiplexer, ProbeInfoChecks) {
  EXPECT_EQ(errorOf([] { probeInfo(9, 2.5, 1, 1); }).identifier(), check_id::kInteger);
  EXPECT_EQ(errorOf([] { probeInfo(9, -2, 1, 1); }).identifier(), check_id::kNonNegative);
  EXPECT_EQ(errorOf([] { probeInfo(9, 3, 1.5, 1); }).identifier(), check_id::kInteger);
  // A preamble length off by an amount that is not a whole number of blocks.
  EXPECT_EQ(errorOf([] { probeInfo(9, 3, 1, 1); }).identifier(), "Coder:MATLAB:NonIntegerInput");
  // More known symbols than the stream holds: a negative block count.
  EXPECT_EQ(errorOf([] { probeInfo(3, 5, 1, 0); }).identifier(), check_id::kNonNegative);
}
