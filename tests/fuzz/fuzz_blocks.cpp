// Native fuzzer over the block entry functions: every block with a signature
// row, its inputs built from the fuzzer's bytes by their kinds, records
// starting from valid ones and bent field by field through their
// descriptions. A block may raise a RunError for any input; anything else (a
// crash, a sanitizer report, an exception of another type, a leak) is a
// finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "hfw_blocks.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"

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

// A length for a fuzzed array: short, or now and then long enough for the
// frame search (1023 samples at one sample per symbol).
int pickLength(FuzzedDataProvider& in, int maxLen) {
  return in.ConsumeIntegralInRange<int>(0, 15) == 0 ? 1100 : in.ConsumeIntegralInRange<int>(0, maxLen);
}

// Names the blocks know (modes, channel models and profiles), with near misses.
constexpr const char* kNames[] = {"ultrashort", "short",    "medium", "long", "",       "Short", "bom",
                                  "moderado",   "ruim",     "muito_ruim",   "Ruim", "bom ", "poor",
                                  "itu-high-disturbed", "flat", "awgn", "custom", "Poor", "coherent", "genie",
                                  "Genie"};

// Valid starting points of the records that have one; the rest start from
// their default members.
template <class R>
R baseRecord() {
  return R{};
}
template <>
VarMilstd baseRecord<VarMilstd>() {
  VarMilstd v;
  v.modointer = "ultrashort";
  v.M = 1;
  v.N_tlc = 0;
  v.N_fixa = 1;
  v.codLength = 7;
  return v;
}
template <>
Milstd baseRecord<Milstd>() {
  static const Milstd m = hfwModeSetup(baseRecord<VarMilstd>());
  return m;
}
template <>
VarShapping baseRecord<VarShapping>() {
  return VarShapping{0.35, 1, 2};
}
template <>
VarWatterson baseRecord<VarWatterson>() {
  VarWatterson v;
  v.model = "ruim";
  v.EsNodB = 20;
  v.seed = 1;
  return v;
}
template <>
VarHF baseRecord<VarHF>() {
  VarHF v;
  v.profile = "poor";
  v.paths = DynArray<double>::matrix(0, 4);
  v.symbolRate = 2400;
  v.EsNodB = 20;
  v.frequencyOffset = 0;
  v.seed = 1;
  return v;
}

// A fuzzed value of a field or argument of type T and import shape `shape`.
template <class T>
T fuzzValue(FuzzedDataProvider& in, const ShapeRule& shape, int maxLen) {
  if constexpr (std::is_same_v<T, double>) {
    return in.ConsumeBool() ? pickSize(in) : pick(in);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
  } else {
    using E = std::remove_cvref_t<decltype(*std::declval<T&>().begin())>;
    int rows = 0, cols = 1;
    if (shape.varies[0] && shape.varies[1]) {
      rows = in.ConsumeIntegralInRange<int>(0, 4);
      cols = in.ConsumeBool() ? 4 : in.ConsumeIntegralInRange<int>(0, 5);
    } else if (shape.varies[1]) {
      rows = 1;
      cols = in.ConsumeIntegralInRange<int>(0, shape.bound[1] == ShapeRule::kUnbounded ? maxLen : shape.bound[1]);
    } else {
      rows = pickLength(in, maxLen);
    }
    T a = T::matrix(rows, cols);
    for (auto& e : a) {
      if constexpr (std::is_same_v<E, double>)
        e = in.ConsumeBool() ? static_cast<double>(in.ConsumeIntegralInRange<int>(-2, 9)) : pick(in);
      else
        e = E(pick(in), pick(in));
    }
    return a;
  }
}

// A record: valid, or with some fields replaced by fuzzed ones (small
// lengths, so a block stays cheap), chosen through the record's description.
template <class R>
R fuzzRecord(FuzzedDataProvider& in) {
  R rec = baseRecord<R>();
  constexpr auto fields = fieldsOf<R>();
  const int edits = in.ConsumeIntegralInRange<int>(0, 6);
  for (int e = 0; e < edits; ++e) {
    const auto& f = fields[in.ConsumeIntegralInRange<size_t>(0, fields.size() - 1)];
    std::visit(
        [&](auto member) {
          using M = std::remove_cvref_t<decltype(rec.*member)>;
          rec.*member = fuzzValue<M>(in, f.shape, 40);
        },
        f.member);
  }
  return rec;
}

// Named values for the link and the sweep: names they know and near misses,
// each with a number, a text, numbers or texts. The configurations that pass
// every check are not run (a link takes a tenth of a second): what is fuzzed
// is the reading and checking of named values.
chain::Record fuzzNamed(FuzzedDataProvider& in) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = chain::configFieldNames();
    for (const std::string& o : chain::sweepOptionNames()) n.push_back(o);
    n.insert(n.end(), {"Channel", "nosuch", "", "records"});
    // The threshold reader's curves and options.
    n.insert(n.end(), {"decodedBer", "decodedBerLow", "decodedBerHigh", "csv", "file", "target", "axis"});
    return n;
  }();
  chain::Record r;
  const int count = in.ConsumeIntegralInRange<int>(0, 6);
  for (int k = 0; k < count; ++k) {
    chain::Named n{names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)], 0.0};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: n.value = pick(in); break;
      case 1: n.value = std::string(kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]); break;
      case 2: {
        chain::Numbers x;
        const int len = in.ConsumeIntegralInRange<int>(0, 3);
        for (int i = 0; i < len; ++i) x.values.push_back(pick(in));
        x.shape = "1-by-" + std::to_string(len);
        n.value = x;
        break;
      }
      default:
        n.value = chain::Texts{{kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]}};
    }
    r.push_back(n);
  }
  return r;
}

template <class T>
T fuzzInput(FuzzedDataProvider& in) {
  if constexpr (kIsNamedValues<T>)
    return fuzzNamed(in);
  else if constexpr (NarrowRecord<T>)
    return narrowRecord<T>(fuzzRecord<typename RecordDesc<T>::Full>(in));
  else if constexpr (kIsRecord<T>)
    return fuzzRecord<T>(in);
  else
    return fuzzValue<T>(in, inputShape<T>(), 200);
}

// The largest valid workload a fuzz input may ask for (elements).
constexpr double kMaxElements = 1e7;

// A valid request for billions of elements is a legitimate call that needs
// tens of gigabytes; it is beyond the fuzzer's memory budget, not a finding
// (running out of memory has tests of its own).
template <class In>
bool affordable(const In& args) {
  bool ok = true;
  std::apply(
      [&](const auto&... a) {
        auto one = [&](const auto& v) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, VarShapping>)
            ok = ok && std::fabs(2.0 * v.oversamplingFactor * v.pulseDelay) <= kMaxElements;
        };
        (one(a), ...);
      },
      args);
  if constexpr (std::is_same_v<In, std::remove_cvref_t<decltype(blocks::hfwSender)>::Inputs>) {
    const auto& [m, nframe, seed] = args;
    ok = ok && std::fabs(nframe * m.inputBitsPerInter) <= kMaxElements &&
         std::fabs(nframe * m.interLength) <= kMaxElements;
  }
  if constexpr (std::is_same_v<In, std::remove_cvref_t<decltype(blocks::hfwHFChannel)>::Inputs>) {
    const auto& [x, v, s] = args;
    double longest = 0.007;  // the longest named profile
    for (int32_t i = 0; v.paths.cols() == 4 && i < v.paths.rows(); ++i)
      longest = std::fmax(longest, std::fabs(v.paths(i, 0)));
    ok = ok && longest * std::fabs(v.symbolRate * s.oversamplingFactor) <= kMaxElements;
  }
  // The link and the sweep run only configurations that fail their checks.
  auto refused = [](auto&& check) {
    try {
      check();
    } catch (const chain::ConfigError&) {
      return true;
    } catch (const RunError&) {
      return true;
    }
    return false;
  };
  if constexpr (std::is_same_v<In, std::remove_cvref_t<decltype(blocks::hfwLink)>::Inputs>)
    ok = ok && refused([&] { chain::linkConfigFrom(std::get<0>(args)); });
  if constexpr (std::is_same_v<In, std::remove_cvref_t<decltype(blocks::hfwSweep)>::Inputs>) {
    // A sweep's check runs one link's transmitter: keep its length small.
    for (const chain::Named& n : std::get<0>(args))
      if (n.name == "nframe") ok = false;
    ok = ok && refused([&] { chain::sweepRequestFrom(std::get<0>(args)); });
  }
  return ok;
}

// A received frame for the equaliser: one ultrashort block through the
// filters (L = 2, pulse half-length 1), frame start at sample 5.
const DynArray<cdouble>& baseReceived() {
  static const DynArray<cdouble> r = [] {
    NativeHost h(3);
    const Milstd m = baseRecord<Milstd>();
    const VarShapping v{0.35, 1, 2};
    const SenderOut tx = hfwSender(m, 1, 2, h);
    return hfwMatchShaper(hfwPulseShaper(tx.MultiplexOut, v).out, v).out;
  }();
  return r;
}

// Inputs that random values seldom reach deep into: now and then the
// equaliser gets a real received frame, bent at a few samples; the threshold
// reader gets whole curves, as columns or as CSV text (a sweep's header and
// rows of fuzzed fields, or raw bytes), and options it takes.
template <class In>
void steer(In& args, FuzzedDataProvider& in) {
  if constexpr (std::is_same_v<In, std::remove_cvref_t<decltype(blocks::hfwThreshold)>::Inputs>) {
    auto& [curves, options] = args;
    static constexpr const char* kAxes[] = {"SNRdB", "EsNodB", "EbNodB", "snr"};
    if (in.ConsumeBool()) {
      options.clear();
      if (in.ConsumeBool()) options.push_back({"target", pick(in)});
      if (in.ConsumeBool()) options.push_back({"axis", std::string(kAxes[in.ConsumeIntegralInRange<int>(0, 3)])});
    }
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {  // columns
        const int n = in.ConsumeIntegralInRange<int>(0, 12);
        chain::Texts channel;
        chain::Numbers x, rate, low, high;
        for (int i = 0; i < n; ++i) {
          channel.values.push_back(in.ConsumeBool() ? "a" : "b");
          for (chain::Numbers* c : {&x, &rate, &low, &high}) c->values.push_back(pick(in));
        }
        curves = {{"channel", channel}, {"SNRdB", x}, {"decodedBer", rate}, {"decodedBerLow", low},
                  {"decodedBerHigh", high}};
        if (in.ConsumeBool()) curves.erase(curves.begin() + in.ConsumeIntegralInRange<int>(0, 4));
        break;
      }
      case 1: {  // CSV texts
        chain::Texts csv;
        const int files = in.ConsumeIntegralInRange<int>(1, 3);
        for (int f = 0; f < files; ++f) {
          std::string text = in.ConsumeBool() ? "channel,SNRdB,EsNodB,EbNodB,decodedBer,decodedBerLow,decodedBerHigh,"
                                                 "decodedErrors,decodedEvents,links\n"
                                               : "";
          const int rows = in.ConsumeIntegralInRange<int>(0, 8);
          for (int r = 0; r < rows; ++r) {
            text += in.ConsumeBool() ? "a" : "b";
            const int fields = in.ConsumeIntegralInRange<int>(8, 10);
            for (int k = 0; k < fields; ++k) text += "," + (in.ConsumeBool() ? chain::valueText(pick(in)) : in.ConsumeRandomLengthString(8));
            text += in.ConsumeBool() ? "\r\n" : "\n";
          }
          csv.values.push_back(text);
        }
        curves = {{"csv", csv}};
        if (in.ConsumeBool()) curves.push_back({"file", chain::Texts{std::vector<std::string>(csv.values.size(), "f.csv")}});
        break;
      }
      default:
        break;
    }
  }
  if constexpr (std::is_same_v<In, std::remove_cvref_t<decltype(blocks::hfwEqualize)>::Inputs>) {
    if (!in.ConsumeBool()) return;
    auto& [x, start, m, v, r] = args;
    x = baseReceived();
    const int bends = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < bends && x.numel() > 0; ++i)
      x[in.ConsumeIntegralInRange<int32_t>(0, x.numel() - 1)] = cdouble(pick(in), pick(in));
    if (in.ConsumeBool()) x.resize(in.ConsumeIntegralInRange<int32_t>(0, x.numel()));
    if (in.ConsumeBool()) start = 5.0;
    if (in.ConsumeBool()) v = VarShapping{0.35, 1, 2};
    if (in.ConsumeBool()) m = baseRecord<Milstd>();
  }
}

template <class B>
void fuzzBlock(const B& block, FuzzedDataProvider& in, Host& host) {
  using In = typename B::Inputs;
  // A braced list builds the inputs in call order from the fuzzer's bytes.
  In args = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return In{fuzzInput<std::tuple_element_t<I, In>>(in)...};
  }(std::make_index_sequence<B::kNumInputs>{});
  steer(args, in);
  if (!affordable(args)) return;
  block.run(args, host);
}

using Fuzzer = void (*)(FuzzedDataProvider&, Host&);
#define HFW_FUZZER(NAME) [](FuzzedDataProvider& in, Host& host) { fuzzBlock(blocks::NAME, in, host); },
constexpr Fuzzer kFuzzers[] = {HFW_FOR_EACH_BLOCK(HFW_FUZZER)};
#undef HFW_FUZZER

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  NativeHost host(1);
  const uint32_t before = [&] { NativeHost probe(1); return static_cast<uint32_t>(probe.uniform() * 4294967296.0); }();
  try {
    kFuzzers[in.ConsumeIntegralInRange<size_t>(0, std::size(kFuzzers) - 1)](in, host);
  } catch (const RunError&) {
  }
  // The generator is the caller's: every path out of a block leaves it as it was.
  const uint32_t after = static_cast<uint32_t>(host.uniform() * 4294967296.0);
  if (after != before) __builtin_trap();
  return 0;
}
