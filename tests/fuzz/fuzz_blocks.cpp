// Native fuzzer over the block entry functions: arbitrary records built from
// the fuzzer's bytes, starting from valid ones and bending them. A block may
// raise a RunError for any input; anything else (a crash, a sanitizer report, an
// exception of another type, a leak) is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "channel/fading_sim.h"
#include "channel/hf_channel.h"
#include "demod/bit_recover.h"
#include "fec/decode.h"
#include "framesync/frame_lock.h"
#include "params/milstd.h"
#include "receiver/equalize.h"
#include "receiver/soft_demap.h"
#include "reorder/data_extract.h"
#include "reorder/unshuffle.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "timing/timing_pick.h"
#include "tx/sender.h"

using namespace hfw;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values that sit on the edges of the blocks' checks.
constexpr double kInteresting[] = {0,    1,    2,    3,       4,       5,          7,   8,    9,   -1,
                                   0.5,  1.5,  -0.5, 2.5,     kNaN,    kInf,       -kInf, 16, 17, 63,
                                   64,   272,  2176, 2147483647.0, 2147483648.0, 1e10, 1e-300, -0.0, 0.75, 1e6};

double pick(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return kInteresting[in.ConsumeIntegralInRange<size_t>(0, std::size(kInteresting) - 1)];
  return in.ConsumeFloatingPointInRange<double>(-100.0, 100.0);
}

// Scalars used as sizes are kept to modest magnitudes, so that a valid
// combination cannot ask for gigabytes; the edge values above still reach the
// size checks.
double pickSize(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return static_cast<double>(in.ConsumeIntegralInRange<int>(-2, 40));
  return pick(in);
}

DynArray<double> realArray(FuzzedDataProvider& in, int maxLen) {
  const int n = in.ConsumeIntegralInRange<int>(0, maxLen);
  auto a = DynArray<double>::column(n);
  for (int i = 0; i < n; ++i) a[i] = in.ConsumeBool() ? static_cast<double>(in.ConsumeIntegralInRange<int>(-2, 9)) : pick(in);
  return a;
}

DynArray<cdouble> complexArray(FuzzedDataProvider& in, int maxLen) {
  const int n = in.ConsumeIntegralInRange<int>(0, maxLen);
  auto a = DynArray<cdouble>::column(n);
  for (int i = 0; i < n; ++i) a[i] = cdouble(pick(in), pick(in));
  return a;
}

const Milstd& baseMilstd() {
  static const Milstd m = [] {
    VarMilstd v;
    v.modointer = "ultrashort";
    v.M = 1;
    v.N_tlc = 0;
    v.N_fixa = 1;
    v.codLength = 7;
    return hfwModeSetup(v);
  }();
  return m;
}

// A milstd record: valid, or with some fields replaced by fuzzed ones (small
// lengths, so a block stays cheap).
Milstd milstdFrom(FuzzedDataProvider& in) {
  Milstd m = baseMilstd();
  const int edits = in.ConsumeIntegralInRange<int>(0, 6);
  for (int e = 0; e < edits; ++e) {
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
      case 0: m.bitsToSym = pickSize(in); break;
      case 1: m.mapper = realArray(in, 16); break;
      case 2: m.demapper = realArray(in, 16); break;
      case 3: m.constellation = complexArray(in, 16); break;
      case 4: m.interLength = pickSize(in); break;
      case 5: m.inputBitsPerInter = pickSize(in); break;
      case 6: m.codeRate = in.ConsumeBool() ? 1.0 : pick(in); break;
      case 7: m.codLength = pickSize(in); break;
      case 8: {
        m.genPolinomials = DynArray<double>::matrix(1, in.ConsumeIntegralInRange<int>(0, 2));
        for (auto& g : m.genPolinomials) g = in.ConsumeBool() ? 133 : pick(in);
        break;
      }
      case 9: m.puncturingMask = realArray(in, 16); break;
      case 10: m.repFactor = pickSize(in); break;
      case 11: m.dataLength = pickSize(in); break;
      case 12: m.probeLength = pickSize(in); break;
      case 13: m.scrambler = realArray(in, 40); break;
      case 14: m.preambleFrame = complexArray(in, 40); m.preambleLength = in.ConsumeBool() ? m.preambleFrame.numel() : pickSize(in); break;
      case 15: m.probeFrame = complexArray(in, 40); break;
      case 16: m.probeShiftFrame = complexArray(in, 40); break;
      default: m.interTable = realArray(in, 40); break;
    }
  }
  return m;
}

VarShapping shappingFrom(FuzzedDataProvider& in) {
  VarShapping v{0.35, 1, 2};
  if (in.ConsumeBool()) v.rolloffFactor = pick(in);
  if (in.ConsumeBool()) v.pulseDelay = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-2, 4) : pick(in);
  if (in.ConsumeBool()) v.oversamplingFactor = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-2, 12) : pick(in);
  return v;
}

VarWatterson wattersonFrom(FuzzedDataProvider& in) {
  static const char* models[] = {"bom", "moderado", "ruim", "muito_ruim", "Ruim", "", "bom "};
  VarWatterson v;
  v.model = models[in.ConsumeIntegralInRange<int>(0, 6)];
  v.EsNodB = pick(in);
  v.seed = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 1000) : pick(in);
  return v;
}

VarHF hfFrom(FuzzedDataProvider& in) {
  static const char* profiles[] = {"poor", "itu-high-disturbed", "flat", "awgn", "custom", "custom", "Poor", ""};
  VarHF v;
  v.profile = profiles[in.ConsumeIntegralInRange<int>(0, 7)];
  const int P = in.ConsumeIntegralInRange<int>(0, 4);
  v.paths = DynArray<double>::matrix(P, in.ConsumeBool() ? 4 : in.ConsumeIntegralInRange<int>(0, 5));
  for (auto& e : v.paths) e = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(0.0, 0.01) : pick(in);
  v.symbolRate = in.ConsumeBool() ? 2400.0 : pick(in);
  v.EsNodB = pick(in);
  v.frequencyOffset = in.ConsumeBool() ? 0.0 : pick(in);
  v.seed = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 1000) : pick(in);
  return v;
}

// The largest valid workload a fuzz input may ask for (elements).
constexpr double kMaxElements = 1e7;

bool tooManyTaps(const VarShapping& v) {
  return std::fabs(2.0 * v.oversamplingFactor * v.pulseDelay) > kMaxElements;
}

// A received frame for the equaliser: one ultrashort block through the
// filters (L = 2, pulse half-length 1), frame start at sample 5.
const DynArray<cdouble>& baseReceived() {
  static const DynArray<cdouble> r = [] {
    NativeHost h(3);
    const Milstd& m = baseMilstd();
    const VarShapping v{0.35, 1, 2};
    const SenderOut tx = hfwSender(m, 1, 2, h);
    return hfwMatchShaper(hfwPulseShaper(tx.MultiplexOut, v).out, v).out;
  }();
  return r;
}

VarReceiver receiverFrom(FuzzedDataProvider& in) {
  static const char* modes[] = {"coherent", "genie", "", "Genie"};
  VarReceiver v;
  v.mode = modes[in.ConsumeIntegralInRange<int>(0, 3)];
  if (in.ConsumeBool()) v.iterations = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-1, 11) : pick(in);
  if (in.ConsumeBool()) v.pruneDb = pick(in);
  if (in.ConsumeBool()) v.channelSymbolRate = pick(in);
  if (v.mode == "genie" || in.ConsumeBool()) {
    const int rows = in.ConsumeIntegralInRange<int>(0, 40), cols = in.ConsumeIntegralInRange<int>(0, 3);
    v.taps = DynArray<cdouble>::matrix(rows, cols);
    for (auto& t : v.taps) t = cdouble(pick(in), pick(in));
    v.delays = realArray(in, 4);
    for (auto& d : v.delays) d = in.ConsumeBool() ? d : in.ConsumeFloatingPointInRange<double>(0, 0.01);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  NativeHost host(1);
  const uint32_t before = [&] { NativeHost probe(1); return static_cast<uint32_t>(probe.uniform() * 4294967296.0); }();
  try {
    switch (in.ConsumeIntegralInRange<int>(0, 13)) {
      case 0: {
        VarMilstd v;
        static const char* modes[] = {"ultrashort", "short", "medium", "long", "", "Short"};
        v.modointer = modes[in.ConsumeIntegralInRange<int>(0, 5)];
        v.M = pickSize(in);
        v.N_tlc = pickSize(in);
        v.N_fixa = in.ConsumeBool() ? 9 : pick(in);
        v.codLength = in.ConsumeBool() ? 7 : pick(in);
        hfwModeSetup(v);
        break;
      }
      case 1: {
        const Milstd m = milstdFrom(in);
        const double nframe = in.ConsumeBool() ? 1.0 : pickSize(in);
        const double seed = in.ConsumeBool() ? 1.0 : pick(in);
        // A valid request for billions of bits is a legitimate call that needs
        // tens of gigabytes; it is beyond the fuzzer's memory budget, not a
        // finding (running out of memory has tests of its own).
        if (std::fabs(nframe * m.inputBitsPerInter) > kMaxElements ||
            std::fabs(nframe * m.interLength) > kMaxElements)
          return 0;
        hfwSender(m, nframe, seed, host);
        break;
      }
      case 2: {
        auto x = complexArray(in, 64);
        const VarShapping v = shappingFrom(in);
        if (tooManyTaps(v)) return 0;
        hfwPulseShaper(x, v);
        break;
      }
      case 3: {
        auto x = complexArray(in, 64);
        const VarShapping v = shappingFrom(in);
        if (tooManyTaps(v)) return 0;
        hfwMatchShaper(x, v);
        break;
      }
      case 4: {
        auto x = complexArray(in, 64);
        const VarWatterson w = wattersonFrom(in);
        hfwFadingSim(x, w, shappingFrom(in), host);
        break;
      }
      case 5: {
        auto x = complexArray(in, 200);
        hfwTimingPick(x, pick(in), shappingFrom(in));
        break;
      }
      case 6: {
        auto x = complexArray(in, 64);
        const Milstd m = milstdFrom(in);
        VarShapping v = shappingFrom(in);
        // Frame search needs 1023 L samples; give it a real-sized signal now and then.
        if (in.ConsumeBool() && v.oversamplingFactor == 1) {
          x = DynArray<cdouble>::column(1100);
          for (auto& s : x) s = cdouble(pick(in), pick(in));
        }
        hfwFrameLock(x, m, v);
        break;
      }
      case 7: {
        auto x = complexArray(in, 200);
        hfwDataExtract(x, milstdFrom(in));
        break;
      }
      case 8: {
        auto x = complexArray(in, 200);
        hfwBitRecover(x, milstdFrom(in));
        break;
      }
      case 9: {
        auto x = realArray(in, 200);
        hfwUnshuffle(x, milstdFrom(in));
        break;
      }
      case 10: {
        auto x = complexArray(in, 64);
        const VarHF v = hfFrom(in);
        const VarShapping s = shappingFrom(in);
        // A valid delay of billions of samples is beyond the memory budget.
        double longest = 0.007;  // the longest named profile
        for (int32_t i = 0; v.paths.cols() == 4 && i < v.paths.rows(); ++i)
          longest = std::fmax(longest, std::fabs(v.paths(i, 0)));
        if (longest * std::fabs(v.symbolRate * s.oversamplingFactor) > kMaxElements) return 0;
        hfwHFChannel(x, v, s, host);
        break;
      }
      case 11: {
        auto x = complexArray(in, 200);
        auto nv = realArray(in, 4);
        if (in.ConsumeBool()) {
          nv = DynArray<double>::column(x.numel());
          for (auto& v : nv) v = in.ConsumeBool() ? 0.5 : pick(in);
        }
        hfwSoftDemap(x, nv, milstdFrom(in));
        break;
      }
      case 12: {
        DynArray<cdouble> x = baseReceived();
        const int bends = in.ConsumeIntegralInRange<int>(0, 8);
        for (int i = 0; i < bends && x.numel() > 0; ++i)
          x[in.ConsumeIntegralInRange<int32_t>(0, x.numel() - 1)] = cdouble(pick(in), pick(in));
        if (in.ConsumeBool()) x.resize(in.ConsumeIntegralInRange<int32_t>(0, x.numel()));
        const double start = in.ConsumeBool() ? 5.0 : pick(in);
        VarShapping v{0.35, 1, 2};
        if (in.ConsumeBool()) v = shappingFrom(in);
        if (tooManyTaps(v)) return 0;
        const Milstd m = in.ConsumeBool() ? baseMilstd() : milstdFrom(in);
        hfwEqualize(x, start, m, v, receiverFrom(in));
        break;
      }
      default: {
        auto x = realArray(in, 200);
        hfwDecode(x, milstdFrom(in));
        break;
      }
    }
  } catch (const RunError&) {
  }
  // The generator is the caller's: every path out of a block leaves it as it was.
  const uint32_t after = static_cast<uint32_t>(host.uniform() * 4294967296.0);
  if (after != before) __builtin_trap();
  return 0;
}
