// The transmitter on its largest block: "long" interleaver, one interleaver
// block, constraint length 9 (208896 data bits, 278528 coded bits, 64 data blocks).
//
// BM_SenderLong is the whole call; BM_WriteOutputsLong only allocates and writes
// nine columns of the same sizes, the floor any implementation pays, so the
// ratio of the two says how much the stages themselves cost. The stage
// benchmarks show where the rest goes.
#include <benchmark/benchmark.h>

#include "params/milstd.h"
#include "runtime/native_host.h"
#include "tx/bit_source.h"
#include "tx/block_coding.h"
#include "tx/interleave_map.h"
#include "tx/sender.h"

namespace {

// The mode setup runs once, on the first call, and the static keeps the returned reference valid.
// Callers fetch it ahead of their loops, which keeps the setup out of the timings.
const hfw::Milstd& longMilstd() {
  static const hfw::Milstd m = [] {
    hfw::VarMilstd v;
    v.modointer = "long";
    v.M = 1;
    v.N_tlc = 0;
    v.N_fixa = 1;
    v.codLength = 9;
    return hfw::hfwModeSetup(v);
  }();
  return m;
}

void BM_SenderLong(benchmark::State& state) {
  const hfw::Milstd& m = longMilstd();
  hfw::NativeHost host;
  for (auto _ : state) {
    // The result is created and destroyed inside the iteration, so allocating and releasing its
    // columns counts, as it does in BM_WriteOutputsLong.
    hfw::SenderOut out = hfw::hfwSender(m, 1, 1, host);
    benchmark::DoNotOptimize(out.MultiplexOut.data());
  }
  state.counters["bits"] = m.inputBitsPerInter;
}
BENCHMARK(BM_SenderLong)->Unit(benchmark::kMillisecond);

void BM_WriteOutputsLong(benchmark::State& state) {
  const hfw::Milstd& m = longMilstd();
  hfw::NativeHost host;
  // One untimed run of the sender supplies the column lengths, so the sizes written below follow
  // the sender if its outputs change.
  const hfw::SenderOut ref = hfw::hfwSender(m, 1, 1, host);
  const int32_t nReal[6] = {ref.BitInCodIn.numel(),     ref.CodOutInterIn.numel(),
                            ref.InterOutMapIn.numel(),  ref.MapOutScrambIn.numel(),
                            ref.ScrambOutMultiplexIn.numel(), ref.ProbeInfo.numel()};
  const int32_t nComplex[3] = {ref.ComplexPSKSymbols.numel(), ref.ModConstellation.numel(),
                               ref.MultiplexOut.numel()};
  for (auto _ : state) {
    // Declared inside the loop so that each iteration allocates and frees all the columns; moved
    // outside, the first iteration's cost would no longer be repeated in the same way.
    hfw::DynArray<double> real[6];
    hfw::DynArray<hfw::cdouble> cplx[3];
    for (int f = 0; f < 6; ++f) {
      real[f] = hfw::DynArray<double>::column(nReal[f]);
      double* p = real[f].data();
      // Values alternate 0, 1, 0, 1 with the index, so the fill stores a computed number in each
      // element instead of just clearing the memory.
      for (int32_t k = 0; k < nReal[f]; ++k) p[k] = static_cast<double>(k & 1);
      // Lets the pointer escape, which together with the ClobberMemory below obliges the compiler
      // to carry out the stores although nothing reads them.
      benchmark::DoNotOptimize(p);
    }
    for (int f = 0; f < 3; ++f) {
      cplx[f] = hfw::DynArray<hfw::cdouble>::column(nComplex[f]);
      hfw::cdouble* p = cplx[f].data();
      for (int32_t k = 0; k < nComplex[f]; ++k) p[k] = hfw::cdouble(static_cast<double>(k & 1), 0.0);
      benchmark::DoNotOptimize(p);
    }
    // Has to stay within the scope of the arrays: it forces the pending writes to memory before
    // the destructors release them.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteOutputsLong)->Unit(benchmark::kMillisecond);

// One iteration is one block of data bits, and the time includes allocating the returned column.
// The same holds for the coding and interleaving benchmarks below, so their times can be set
// against BM_SenderLong.
void BM_RandomBitsLong(benchmark::State& state) {
  const hfw::Milstd& m = longMilstd();
  hfw::NativeHost host;
  for (auto _ : state) {
    hfw::DynArray<double> bits = hfw::randomBits(m.inputBitsPerInter, 1, host);
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_RandomBitsLong)->Unit(benchmark::kMillisecond);

void BM_EncodeBlocksLong(benchmark::State& state) {
  const hfw::Milstd& m = longMilstd();
  hfw::NativeHost host;
  // Drawn once before the loop: each iteration encodes the same bits, and the random generator's
  // cost stays out.
  const hfw::DynArray<double> bits = hfw::randomBits(m.inputBitsPerInter, 1, host);
  for (auto _ : state) {
    hfw::DynArray<double> coded = hfw::encodeBlocks(bits, m);
    benchmark::DoNotOptimize(coded.data());
  }
}
BENCHMARK(BM_EncodeBlocksLong)->Unit(benchmark::kMillisecond);

void BM_InterleaveLong(benchmark::State& state) {
  const hfw::Milstd& m = longMilstd();
  hfw::NativeHost host;
  // The interleaver needs coded bits, so both earlier stages run here, untimed, and only the
  // permutation and its output column are measured.
  const hfw::DynArray<double> coded = hfw::encodeBlocks(hfw::randomBits(m.inputBitsPerInter, 1, host), m);
  for (auto _ : state) {
    hfw::DynArray<double> inter = hfw::interleave(coded, m.interLength, m.interTable);
    benchmark::DoNotOptimize(inter.data());
  }
}
BENCHMARK(BM_InterleaveLong)->Unit(benchmark::kMillisecond);

}  // namespace
