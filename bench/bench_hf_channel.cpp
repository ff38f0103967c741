// The physical HF channel next to the two-path Watterson block, on the same
// transmit-filter output (400 000 QPSK symbols at oversamplingFactor 5, 2
// million samples at 96 000 samples/s): 'poor' (two fading paths, 2 ms = 192
// samples apart) with and without noise, 'itu-high-disturbed', the 'poor'
// paths 192.5 samples apart, and 'ruim' of hfwFadingSim.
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

// The 'poor' paths with the second 192.5 samples late: the interpolating
// filter runs on every sample of that path.
void BM_HFChannelFractional(benchmark::State& state) {
  const auto& x = shaped();
  NativeHost host;
  VarHF v = profile("custom", 10.0);
  v.paths = DynArray<double>::matrix(2, 4);
  const double rows[2][4] = {{0, -3, 1, 0}, {192.5 / 96000, -3, 1, 0}};
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 4; ++c) v.paths(i, c) = rows[i][c];
  for (auto _ : state) benchmark::DoNotOptimize(hfwHFChannel(x, v, kShaping, host));
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK(BM_HFChannelFractional)->Unit(benchmark::kMillisecond);

void BM_FadingSimSameInput(benchmark::State& state) {
  const auto& x = shaped();
  NativeHost host;
  const VarWatterson vw{"ruim", 10, 1};
  for (auto _ : state) benchmark::DoNotOptimize(hfwFadingSim(x, vw, kShaping, host));
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK(BM_FadingSimSameInput)->Unit(benchmark::kMillisecond);

}  // namespace
