// The receive blocks at oversamplingFactor 5 on a frame of 64 data blocks (one
// "long" interleaver block): frame lock, symbol timing, demultiplexing,
// demodulation and deinterleaving, each on the output of the one before.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "demod/bit_recover.h"
#include "framesync/frame_lock.h"
#include "params/milstd.h"
#include "reorder/data_extract.h"
#include "reorder/unshuffle.h"
#include "runtime/native_host.h"
#include "timing/timing_pick.h"

namespace {

using namespace hfw;

constexpr int kBlocks = 64;
constexpr double kL = 5;
constexpr double kD = 6;

struct Chain {
  Milstd milstd;
  VarShapping shaping;
  DynArray<cdouble> signal;  // matched-filter output stand-in
  double start = 0;
  DynArray<cdouble> symbols;  // one sample per symbol
  DynArray<cdouble> data;     // data symbols
  DynArray<double> bits;      // hard bits

  Chain() {
    VarMilstd v;
    v.modointer = "long";
    v.M = 1;
    v.N_tlc = 2;
    v.N_fixa = 9;
    v.codLength = 7;
    milstd = hfwModeSetup(v);
    shaping.rolloffFactor = 0.35;
    shaping.pulseDelay = kD;
    shaping.oversamplingFactor = kL;

    // Symbol stream: preamble, probe, then data blocks of random QPSK points
    // each followed by a probe. Each symbol is held for L samples behind the
    // transient of both filters, with a little noise on top.
    const int64_t P = milstd.preambleFrame.numel(), Q = milstd.probeFrame.numel();
    const int64_t dataLength = static_cast<int64_t>(milstd.dataLength);
    const int64_t count = P + Q + kBlocks * (dataLength + Q);
    const int64_t L = static_cast<int64_t>(kL), lead = static_cast<int64_t>(2 * kD * kL);
    signal = DynArray<cdouble>::column(static_cast<int32_t>((count + 4 * static_cast<int64_t>(kD)) * L));
    NativeHost host(7);
    int64_t at = lead;
    auto put = [&](cdouble s) {
      for (int64_t k = 0; k < L; ++k) signal[at++] = s + 0.05 * cdouble(host.normal(), host.normal());
    };
    for (int64_t i = 0; i < P; ++i) put(milstd.preambleFrame[i]);
    for (int64_t i = 0; i < Q; ++i) put(milstd.probeFrame[i]);
    for (int b = 0; b < kBlocks; ++b) {
      for (int64_t i = 0; i < dataLength; ++i) {
        const double phase = 1.5707963267948966 * std::floor(4.0 * host.uniform());
        put(cdouble(std::cos(phase), std::sin(phase)));
      }
      for (int64_t i = 0; i < Q; ++i) put(milstd.probeFrame[i]);
    }
    start = hfwFrameLock(signal, milstd, shaping)[0];
    symbols = hfwTimingPick(signal, start, shaping).out;
    data = hfwDataExtract(symbols, milstd).out;
    bits = hfwBitRecover(data, milstd).DemapOut;
  }
};

const Chain& chain() {
  static const Chain c;
  return c;
}

void BM_FrameLock(benchmark::State& state) {
  const Chain& c = chain();
  for (auto _ : state) benchmark::DoNotOptimize(hfwFrameLock(c.signal, c.milstd, c.shaping));
  state.counters["candidates"] = kL * kTrainingLength;
}
BENCHMARK(BM_FrameLock)->Unit(benchmark::kMillisecond);

void BM_TimingPick(benchmark::State& state) {
  const Chain& c = chain();
  for (auto _ : state) benchmark::DoNotOptimize(hfwTimingPick(c.signal, c.start, c.shaping));
  state.SetItemsProcessed(state.iterations() * c.symbols.numel());
}
BENCHMARK(BM_TimingPick)->Unit(benchmark::kMillisecond);

void BM_DataExtract(benchmark::State& state) {
  const Chain& c = chain();
  for (auto _ : state) benchmark::DoNotOptimize(hfwDataExtract(c.symbols, c.milstd));
  state.SetItemsProcessed(state.iterations() * c.symbols.numel());
}
BENCHMARK(BM_DataExtract)->Unit(benchmark::kMillisecond);

void BM_BitRecover(benchmark::State& state) {
  const Chain& c = chain();
  for (auto _ : state) benchmark::DoNotOptimize(hfwBitRecover(c.data, c.milstd));
  state.SetItemsProcessed(state.iterations() * c.data.numel());
}
BENCHMARK(BM_BitRecover)->Unit(benchmark::kMillisecond);

void BM_Unshuffle(benchmark::State& state) {
  const Chain& c = chain();
  for (auto _ : state) benchmark::DoNotOptimize(hfwUnshuffle(c.bits, c.milstd));
  state.SetItemsProcessed(state.iterations() * c.bits.numel());
}
BENCHMARK(BM_Unshuffle)->Unit(benchmark::kMillisecond);

}  // namespace
