// Transmit and matched filters on 400 000 QPSK symbols at oversamplingFactor
// 5, pulseDelay 6, rolloffFactor 0.35 (61 taps), next to the plain full
// product loop that defines their outputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "shaping/conv.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "shaping/rrc_fir.h"

namespace {

using namespace hfw;

constexpr int32_t kSymbols = 400000;
constexpr int kL = 5;
// The literals 0.35 and 6 are repeated in the rrc_fir calls below; change them together, or the
// blocks and the loops they are compared with run different filters. The tap count follows as 2 *
// 6 * 5 + 1 = 61.
const VarShapping kShaping{0.35, 6, kL};

const DynArray<cdouble>& symbols() {
  static const DynArray<cdouble> s = [] {
    std::mt19937 g(1);
    auto a = DynArray<cdouble>::column(kSymbols);
    // Dividing by sqrt(2) gives each symbol unit energy; the fixed seed repeats the same input on
    // each run.
    for (auto& v : a) v = cdouble(g() & 1 ? 1 : -1, g() & 1 ? 1 : -1) / std::sqrt(2.0);
    return a;
  }();
  return s;
}

// Built on first use and then kept, so a benchmark that takes the reference before its loop leaves
// the shaping out of its time.
const DynArray<cdouble>& shaped() {
  static const DynArray<cdouble> s = hfwPulseShaper(symbols(), kShaping).out;
  return s;
}

// The definition: every product, stuffed zeros included, one output at a time.
void plainLoop(const cdouble* x, int64_t M, const DynArray<double>& h, cdouble* out) {
  const int64_t N = h.numel();
  for (int64_t n = 0; n < M + N - 1; ++n) {
    double re = 0, im = 0;
    // The bounds keep j inside x and n - j inside h. With N = 61, n = 100 sums j = 40 to 100,
    // using h[60] down to h[0]; the last output, n = M + N - 2, has the single product x[M - 1] *
    // h[N - 1].
    for (int64_t j = n - N + 1 < 0 ? 0 : n - N + 1; j <= (M - 1 < n ? M - 1 : n); ++j) {
      re += x[j].real() * h[n - j];
      im += x[j].imag() * h[n - j];
    }
    out[n] = cdouble(re, im);
  }
}

void BM_PulseShaper(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hfwPulseShaper(symbols(), kShaping));
  state.SetItemsProcessed(state.iterations() * kSymbols);
}
BENCHMARK(BM_PulseShaper)->Unit(benchmark::kMillisecond);

void BM_PulseShaperPlainLoop(benchmark::State& state) {
  const auto h = rrc_fir(0.35, 6, kL);
  auto up = DynArray<cdouble>::column(kSymbols * kL);
  // Only every fifth entry is written, so the stuffing relies on column() handing back zeros.
  for (int32_t i = 0; i < kSymbols; ++i) up[static_cast<int64_t>(i) * kL] = symbols()[i];
  for (auto _ : state) {
    // Allocated inside the timed loop so that this figure, like the block's, includes the cost of
    // a new output.
    auto out = DynArray<cdouble>::column(up.numel() + h.numel() - 1);
    plainLoop(up.data(), up.numel(), h, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSymbols);
}
BENCHMARK(BM_PulseShaperPlainLoop)->Unit(benchmark::kMillisecond);

void BM_MatchShaper(benchmark::State& state) {
  const auto& x = shaped();
  for (auto _ : state) benchmark::DoNotOptimize(hfwMatchShaper(x, kShaping));
  // Items are input samples here, about five per symbol, so this rate does not compare directly
  // with the pulse shaper's symbols per second.
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK(BM_MatchShaper)->Unit(benchmark::kMillisecond);

void BM_MatchShaperPlainLoop(benchmark::State& state) {
  const auto& x = shaped();
  const auto h = rrc_fir(0.35, 6, kL);
  for (auto _ : state) {
    auto out = DynArray<cdouble>::column(x.numel() + h.numel() - 1);
    plainLoop(x.data(), x.numel(), h, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK(BM_MatchShaperPlainLoop)->Unit(benchmark::kMillisecond);

// The filters' arithmetic alone, into outputs allocated once: the difference
// to the block figures above is allocation and first touch of the memory.
void BM_PulseShaperArithmetic(benchmark::State& state) {
  const auto h = rrc_fir(0.35, 6, kL);
  auto out = DynArray<cdouble>::column(kSymbols * kL + h.numel() - 1);
  const int64_t P = out.numel();
  for (auto _ : state) {
    // One pass per output phase skips the stuffed zeros: phase r uses taps r, r + 5, ... and fills
    // outputs r, r + 5, .... Phase 0 has 60 / 5 + 1 = 13 taps, the others 12, and each fills
    // 400012 of the 2000060 outputs.
    for (int64_t r = 0; r < kL; ++r)
      convolveTaps(symbols().data(), kSymbols, h.data() + r, kL, (h.numel() - 1 - r) / kL + 1, out.data() + r, kL,
                   (P - 1 - r) / kL + 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSymbols);
}
BENCHMARK(BM_PulseShaperArithmetic)->Unit(benchmark::kMillisecond);

void BM_MatchShaperArithmetic(benchmark::State& state) {
  const auto& x = shaped();
  const auto h = rrc_fir(0.35, 6, kL);
  auto out = DynArray<cdouble>::column(x.numel() + h.numel() - 1);
  for (auto _ : state) {
    // The input has no stuffed zeros, so one pass with unit strides covers all taps and outputs.
    convolveTaps(x.data(), x.numel(), h.data(), 1, h.numel(), out.data(), 1, out.numel());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * x.numel());
}
BENCHMARK(BM_MatchShaperArithmetic)->Unit(benchmark::kMillisecond);

}  // namespace
