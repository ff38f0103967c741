// The channel simulator on the transmit filter's output for 400 000 QPSK
// symbols at oversamplingFactor 5 ("ruim": D = 24 samples), and its hot spot,
// the two tap processes, with the vectorised and the C library's cosine and sine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "channel/fading_sim.h"
#include "channel/tap_process.h"
#include "runtime/native_host.h"
#include "shaping/pulse_shaper.h"

namespace {

using namespace hfw;

constexpr int32_t kSymbols = 400000;
const VarShapping kShaping{0.35, 6, 5};

// Built on the first call and kept for the life of the process. The benchmarks call it before
// their timed loop, so neither the symbol draws nor the filtering enters a measurement.
const DynArray<cdouble>& shaped() {
  static const DynArray<cdouble> s = [] {
    std::mt19937 g(1);
    auto a = DynArray<cdouble>::column(kSymbols);
    // The low bit of each draw picks a sign, and the division gives unit symbol energy: 1/2 + 1/2
    // = 1.
    for (auto& v : a) v = cdouble(g() & 1 ? 1 : -1, g() & 1 ? 1 : -1) / std::sqrt(2.0);
    return hfwPulseShaper(a, kShaping).out;
  }();
  return s;
}

// Each sinusoid takes its real gain, imaginary gain and frequency in turn from one generator, so
// reordering these lines changes the path a seed gives. Frequencies come out with either sign.
PathSinusoids somePath(unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> d;
  PathSinusoids p;
  for (int m = 0; m < kSinusoids; ++m) {
    p.gainRe[m] = d(g) * 0.5;
    p.gainIm[m] = d(g) * 0.5;
    p.freq[m] = 0.5 * d(g);
  }
  return p;
}

void BM_FadingSim(benchmark::State& state) {
  const auto& x = shaped();
  NativeHost host;
  const VarWatterson vw{"ruim", 10, 1};
  for (auto _ : state) benchmark::DoNotOptimize(hfwFadingSim(x, vw, kShaping, host));
  state.SetItemsProcessed(state.iterations() * x.numel());
  state.SetLabel(sinCosEngine());
}
BENCHMARK(BM_FadingSim)->Unit(benchmark::kMillisecond);

// Argument: threads (setTapThreads); wall time, since the work is spread.
void BM_TapProcesses(benchmark::State& state) {
  // Only the length of the shaped signal is used here; the tap processes do not read its samples.
  const int64_t n = shaped().numel();
  const auto p1 = somePath(1), p2 = somePath(2);
  auto z = DynArray<cdouble>::matrix(static_cast<int32_t>(n), 2);
  // The thread setting outlives this function, so the old count is put back after the loop;
  // otherwise later benchmarks would run with this one's argument.
  const int before = tapThreads();
  setTapThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // One buffer of 2n elements takes both outputs: the first process fills elements 0 to n-1, the
    // second n to 2n-1.
    tapProcesses(p1, p2, 1.0 / 12000.0, n, z.data(), z.data() + n);
    benchmark::DoNotOptimize(z.data());
  }
  setTapThreads(before);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(sinCosEngine());
}
BENCHMARK(BM_TapProcesses)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TapProcessesLibm(benchmark::State& state) {
  // Relies on the C library engine being the last entry of tapEngines(); if that order changes,
  // this measures another engine under the same name.
  const TapEngine libm = tapEngines().back();
  const int64_t n = shaped().numel();
  const auto p1 = somePath(1), p2 = somePath(2);
  auto z = DynArray<cdouble>::matrix(static_cast<int32_t>(n), 2);
  for (auto _ : state) {
    libm.taps(p1, p2, 1.0 / 12000.0, n, z.data(), z.data() + n);
    benchmark::DoNotOptimize(z.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TapProcessesLibm)->Unit(benchmark::kMillisecond);

}  // namespace
