// The physical HF channel next to the two-path Watterson block, on the same
// transmit-filter output (400 000 QPSK symbols at oversamplingFactor 5, 2
// million samples): 'poor' (two fading paths, 2 ms apart, a fractional delay
// at 96 000 samples/s) with and without noise, 'ruim' of hfwFadingSim.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "channel/fading_sim.h"
#include "channel/hf_channel.h"
#include "runtime/native_host.h"
#include "shaping/pulse_shaper.h"

namespace {

using namespace hfw;

constexpr int32_t kSymbols = 400000;
const VarShapping kShaping{0.35, 6, 5};

const DynArray<cdouble>& shaped() {
  static const DynArray<cdouble> s = [] {
    std::mt19937 g(1);
    auto a = DynArray<cdouble>::column(kSymbols);
    for (auto& v : a) v = cdouble(g() & 1 ? 1 : -1, g() & 1 ? 1 : -1) / std::sqrt(2.0);
    return hfwPulseShaper(a, kShaping).out;
  }();
  return s;
}

VarHF profile(const char* name, double EsNodB) {
  VarHF v;
  v.profile = name;
  v.symbolRate = 19200;
  v.EsNodB = EsNodB;
  v.seed = 1;
  return v;
}

void BM_HFChannel(benchmark::State& state, const char* name, double EsNodB) {
  const auto& x = shaped();
  NativeHost host;
  const VarHF v = profile(name, EsNodB);
  for (auto _ : state) benchmark::DoNotOptimize(hfwHFChannel(x, v, kShaping, host));
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK_CAPTURE(BM_HFChannel, poor_noise, "poor", 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HFChannel, poor_noiseless, "poor", INFINITY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HFChannel, high_disturbed_noise, "itu-high-disturbed", 10.0)->Unit(benchmark::kMillisecond);

void BM_FadingSimSameInput(benchmark::State& state) {
  const auto& x = shaped();
  NativeHost host;
  const VarWatterson vw{"ruim", 10, 1};
  for (auto _ : state) benchmark::DoNotOptimize(hfwFadingSim(x, vw, kShaping, host));
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK(BM_FadingSimSameInput)->Unit(benchmark::kMillisecond);

}  // namespace
