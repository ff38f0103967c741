// The whole chain natively, block by block, on the standard workload: "long"
// interleaver, constraint length 9, one interleaver block (64 data blocks,
// about 161 500 symbols), rolloffFactor 0.35, pulseDelay 6, oversamplingFactor 5
// (about 808 000 samples), channel "ruim" at Es/N0 10 dB, with NativeHost.
//
// Every block runs on the input the chain hands it (recorded once from a
// link). BM_Chain runs whole links and reports samples per second on one core;
// BM_SweepThreads runs a sweep of such links on 1, 2, ... threads.
//
//   build/bench/bench_chain [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
#include <benchmark/benchmark.h>

#include <thread>

#include "chain/link.h"
#include "chain/sweep.h"
#include "framesync/frame_lock.h"
#include "runtime/native_host.h"

namespace {

using namespace hfw;
using namespace hfw::chain;

LinkConfig standard() {
  LinkConfig c;
  c.modointer = "long";
  c.codLength = 9;
  c.N_fixa = 9;
  c.M = 1;
  c.N_tlc = 0;
  c.nframe = 1;
  c.rolloffFactor = 0.35;
  c.pulseDelay = 6;
  c.oversamplingFactor = 5;
  c.channel = "ruim";
  c.EsNodB = 10;
  return c;
}

// Recorded once; the allocator is set up first, as the native runner sets it.
const LinkRecords& records() {
  static const LinkRecords rec = [] {
    retainFreedMemory();
    LinkRecords r;
    NativeHost host;
    runLink(standard(), host, &r);
    return r;
  }();
  return rec;
}

// Items are transmit samples throughout, so every rate compares with the chain's.
void setItems(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * records().shaper.out.numel()); }

void BM_hfwModeSetup(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwModeSetup(r.varmilstd));
  setItems(state);
}
void BM_hfwSender(benchmark::State& state) {
  const auto& r = records();
  NativeHost host;
  for (auto _ : state) benchmark::DoNotOptimize(hfwSender(r.milstd, 1, 1, host));
  setItems(state);
}
void BM_hfwPulseShaper(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwPulseShaper(r.tx.MultiplexOut, r.varShapping));
  setItems(state);
}
void BM_hfwFadingSim(benchmark::State& state) {
  const auto& r = records();
  NativeHost host;
  for (auto _ : state) benchmark::DoNotOptimize(hfwFadingSim(r.shaper.out, r.varWatterson, r.varShapping, host));
  setItems(state);
}
void BM_hfwMatchShaper(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwMatchShaper(r.channel.AwgnOut, r.varShapping));
  setItems(state);
}
void BM_hfwFrameLock(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwFrameLock(r.matched.out, r.milstd, r.varShapping));
  setItems(state);
}
void BM_hfwTimingPick(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwTimingPick(r.matched.out, r.frameStart[0], r.varShapping));
  setItems(state);
}
void BM_hfwDataExtract(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwDataExtract(r.timing.out, r.milstd));
  setItems(state);
}
void BM_hfwBitRecover(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwBitRecover(r.extract.out, r.milstd));
  setItems(state);
}
void BM_hfwUnshuffle(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(hfwUnshuffle(r.demod.DemapOut, r.milstd));
  setItems(state);
}
BENCHMARK(BM_hfwModeSetup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwSender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwPulseShaper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwFadingSim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwMatchShaper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwFrameLock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwTimingPick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwDataExtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwBitRecover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hfwUnshuffle)->Unit(benchmark::kMillisecond);

// A whole link: configuration check, ten blocks, stage comparison, with the
// allocator set up as the native runner sets it. CPU time on one thread, so
// items_per_second is samples per second per core. Argument: 0 the standard
// "ruim" channel, 1 the noise-only channel in its place.
void BM_Chain(benchmark::State& state) {
  retainFreedMemory();
  LinkConfig c = standard();
  if (state.range(0) == 1) c.channel = "awgn";
  NativeHost host;
  int64_t samples = 0;
  for (auto _ : state) {
    const LinkResult r = runLink(c, host);
    samples += r.samples;
    benchmark::DoNotOptimize(r.ber);
  }
  state.SetItemsProcessed(samples);
  state.SetLabel(c.channel);
}
BENCHMARK(BM_Chain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Four standard links spread over `threads` sweep threads; wall time, so
// items_per_second is the whole process's samples per second.
void BM_SweepThreads(benchmark::State& state) {
  retainFreedMemory();
  SweepPlan plan;
  plan.channels = {"ruim"};
  plan.EsNodB = {10};
  plan.links = 4;
  plan.link = standard();
  std::vector<int64_t> units(static_cast<std::size_t>(plan.units()));
  for (std::size_t u = 0; u < units.size(); ++u) units[u] = static_cast<int64_t>(u);
  int64_t samples = 0;
  for (auto _ : state) {
    std::vector<UnitResult> results(units.size());
    runUnits(plan, units, static_cast<int>(state.range(0)), results);
    for (const auto& r : results) samples += r.samples;
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_SweepThreads)
    ->DenseRange(1, std::max(1, static_cast<int>(std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
