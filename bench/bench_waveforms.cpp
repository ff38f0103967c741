// The waveform family's receive cost: the soft demapper in LLRs per second
// (exact: hfwSoftDemap; max-log: the link's default), and hfwEqualize + the
// demapper per data bit, for each waveform (5 BPSK ... 10 64-QAM) on one
// 'short' interleaver block received through white noise at 25 dB (L = 5), on
// one core. Items: LLRs (BM_SoftDemap*), data bits (BM_Receive*) — compare
// the waveforms' rates side by side in one run.
#include <benchmark/benchmark.h>

#include <map>

#include "chain/link.h"
#include "receiver/equalize.h"
#include "receiver/soft_demap.h"
#include "runtime/native_host.h"

namespace {

using namespace hfw;
using namespace hfw::chain;

struct Case {
  LinkRecords rec;
  double start = 0;
  VarReceiver vr;
};

const Case& shared(int waveform) {
  static std::map<int, Case> cases;
  auto it = cases.find(waveform);
  if (it != cases.end()) return it->second;
  Case& c = cases[waveform];
  LinkConfig cfg;
  cfg.waveform = waveform;
  cfg.channel = "awgn";
  cfg.EsNodB = 25;
  NativeHost host;
  runLink(cfg, host, &c.rec);
  c.start = c.rec.frameStart.numel() > 0 ? c.rec.frameStart[0] : 61;
  c.vr.mode = "coherent";
  return c;
}

template <Demapper kind>
void BM_SoftDemap(benchmark::State& state) {
  const Case& c = shared(static_cast<int>(state.range(0)));
  const EqualizeOut& eq = c.rec.equalizer;
  for (auto _ : state) {
    const SoftDemapOut s = softDemap(eq.out, eq.noiseVar, c.rec.milstd, kind);
    benchmark::DoNotOptimize(s.llr.data());
  }
  state.SetItemsProcessed(state.iterations() * eq.out.numel() * static_cast<int64_t>(c.rec.milstd.bitsToSym));
}

template <Demapper kind>
void BM_Receive(benchmark::State& state) {
  const Case& c = shared(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const EqualizeOut eq = hfwEqualize(c.rec.matched.out, c.start, c.rec.milstd, c.rec.varShapping, c.vr);
    const SoftDemapOut s = softDemap(eq.out, eq.noiseVar, c.rec.milstd, kind);
    benchmark::DoNotOptimize(s.llr.data());
  }
  state.SetItemsProcessed(state.iterations() * c.rec.tx.BitInCodIn.numel());
}

BENCHMARK(BM_SoftDemap<Demapper::kExact>)->Name("SoftDemap/exact")->DenseRange(5, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftDemap<Demapper::kMaxLog>)->Name("SoftDemap/maxlog")->DenseRange(5, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receive<Demapper::kExact>)->Name("Receive/exact")->DenseRange(5, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receive<Demapper::kMaxLog>)->Name("Receive/maxlog")->DenseRange(5, 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
