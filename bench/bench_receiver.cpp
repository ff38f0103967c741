// The receiver on one "long" interleaver block (64 data blocks, 157 232
// received symbols, L = 5): hfwEqualize through a fixed path, through two
// paths 2 ms apart fading with a 1 Hz spread at 19 200 symbols/s, and through
// the two-path Watterson channel's 'bom' at 2400 symbols/s, coherent and genie; hfwSoftDemap on its output.
// Rates are received symbols per second (equaliser) and LLRs per second
// (demapper), on one core.
#include <benchmark/benchmark.h>

#include "../tests/unit/receiver_fixture.h"
#include "receiver/soft_demap.h"

namespace {

using namespace hfw;
using namespace hfw::rx_fixture;

struct Case {
  Frame frame = makeFrame("long", 1, 5);
  Received awgn, poor, bom;
  DynArray<cdouble> poorTaps, bomTaps;
  double bomDelay = 0;
  Case() {
    DynArray<cdouble> y = frame.shaped;
    addNoise(y, 15, 1);
    awgn = frontEnd(frame, y);
    poor = frontEnd(frame, fadingTwoPath(frame.shaped, 19200 * 5, 192, 1.0, 15, 2, &poorTaps));
    NativeHost host;
    const FadingSimOut ch = hfwFadingSim(frame.shaped, VarWatterson{"bom", 20, 3}, frame.vs, host);
    bom = frontEnd(frame, ch.AwgnOut);
    bomTaps = ch.raios;
    bomDelay = ch.RER;
  }
  int64_t symbols() const {
    return static_cast<int64_t>(frame.milstd.preambleLength + frame.milstd.probeLength +
                                64 * (frame.milstd.dataLength + frame.milstd.probeLength));
  }
};

const Case& shared() {
  static const Case c;
  return c;
}

void run(benchmark::State& state, const Received& r, const VarReceiver& vr) {
  const Case& c = shared();
  double mer = 0;
  for (auto _ : state) {
    const EqualizeOut eq = hfwEqualize(r.mf, r.frameStart, c.frame.milstd, c.frame.vs, vr);
    mer = merDb(eq.out, c.frame.tx.ComplexPSKSymbols);
    benchmark::DoNotOptimize(eq.out.data());
  }
  state.SetItemsProcessed(state.iterations() * c.symbols());
  state.counters["MER_dB"] = mer;
}

VarReceiver receiver(double iterations) {
  VarReceiver v;
  v.iterations = iterations;
  return v;
}

void BM_EqualizeAwgn(benchmark::State& s) { run(s, shared().awgn, receiver(static_cast<double>(s.range(0)))); }
void BM_EqualizePoor(benchmark::State& s) { run(s, shared().poor, receiver(static_cast<double>(s.range(0)))); }
void BM_EqualizePoorGenie(benchmark::State& s) {
  VarReceiver v = receiver(static_cast<double>(s.range(0)));
  v.mode = "genie";
  v.taps = shared().poorTaps;
  v.delays = DynArray<double>::columnOf({0, 0.002});
  run(s, shared().poor, v);
}
void BM_EqualizeBom(benchmark::State& s) { run(s, shared().bom, receiver(static_cast<double>(s.range(0)))); }

void BM_SoftDemap(benchmark::State& state) {
  const Case& c = shared();
  const EqualizeOut eq = hfwEqualize(c.poor.mf, c.poor.frameStart, c.frame.milstd, c.frame.vs, VarReceiver{});
  for (auto _ : state) {
    const SoftDemapOut d = hfwSoftDemap(eq.out, eq.noiseVar, c.frame.milstd);
    benchmark::DoNotOptimize(d.llr.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * eq.out.numel());
}

BENCHMARK(BM_EqualizeAwgn)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualizePoor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualizePoorGenie)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualizeBom)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftDemap)->Unit(benchmark::kMillisecond);

}  // namespace
