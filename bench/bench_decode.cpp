// The soft tail-biting decoder: decoded data bits per second on one core, per
// kernel, for both constraint lengths, on noisy LLRs of one 'long' block
// (208 896 data bits) and of 'ultrashort' blocks (3 264 bits, where the wrap
// extension costs most). items_per_second is decoded bits per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "fec/decode.h"
#include "params/milstd.h"
#include "runtime/native_host.h"
#include "tx/sender.h"

namespace {

using namespace hfw;

Milstd setup(const char* mode, int K) {
  VarMilstd v;
  v.modointer = mode;
  v.M = 1;
  v.N_tlc = 0;
  v.N_fixa = 1;
  v.codLength = K;
  return hfwModeSetup(v);
}

// LLRs of `blocks` interleaver blocks of coded bits at Ec/N0 = 3 dB per coded
// bit: a few errors per thousand before decoding.
DynArray<double> noisyLlrs(const Milstd& m, int blocks) {
  NativeHost host(1);
  const SenderOut tx = hfwSender(m, blocks, 1, host);
  const double sigma2 = 1.0 / (2.0 * std::pow(10.0, 0.3));
  DynArray<double> llr = DynArray<double>::column(tx.CodOutInterIn.numel());
  for (int32_t q = 0; q < llr.numel(); ++q)
    llr[q] = 2.0 * (1.0 - 2.0 * tx.CodOutInterIn[q] + std::sqrt(sigma2) * host.normal()) / sigma2;
  return llr;
}

void run(benchmark::State& state, const char* mode, int K, fec::Isa isa) {
  if (!fec::isaAvailable(isa)) {
    state.SkipWithError("kernel not supported by this processor");
    return;
  }
  const Milstd m = setup(mode, K);
  const int blocks = std::string(mode) == "long" ? 1 : 8;
  const DynArray<double> llr = noisyLlrs(m, blocks);
  BlockDecoder dec(m, isa);
  DynArray<double> bits = DynArray<double>::column(dec.dataBits());
  DynArray<double> coded = DynArray<double>::column(dec.codedBits());
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      const auto st = dec.decode(llr.data() + static_cast<int64_t>(b) * dec.codedBits(), bits.data(), coded.data());
      benchmark::DoNotOptimize(st);
    }
  }
  state.SetItemsProcessed(state.iterations() * blocks * static_cast<int64_t>(dec.dataBits()));
  state.SetLabel(fec::isaName(dec.isa()));
}

// The extrinsic ratios (max-log forward-backward) of the same blocks, as an
// iterative receiver asks for them: decoded data bits per second.
void runExtrinsic(benchmark::State& state, const char* mode, int K) {
  const Milstd m = setup(mode, K);
  const int blocks = std::string(mode) == "long" ? 1 : 8;
  const DynArray<double> llr = noisyLlrs(m, blocks);
  BlockDecoder dec(m);
  DynArray<double> ext = DynArray<double>::column(dec.codedBits());
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      dec.extrinsic(llr.data() + static_cast<int64_t>(b) * dec.codedBits(), ext.data());
      benchmark::DoNotOptimize(ext.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * blocks * static_cast<int64_t>(dec.dataBits()));
}

void registerAll() {
  for (const char* mode : {"long", "ultrashort"})
    for (int K : {7, 9}) {
      const std::string name = std::string("Extrinsic/") + mode + "/K" + std::to_string(K);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { runExtrinsic(s, mode, K); })
          ->Unit(benchmark::kMillisecond);
    }
  for (const char* mode : {"long", "ultrashort"})
    for (int K : {7, 9})
      for (fec::Isa isa : {fec::Isa::Avx2, fec::Isa::Sse2, fec::Isa::Portable}) {
        const std::string name = std::string("Decode/") + mode + "/K" + std::to_string(K) + "/" + fec::isaName(isa);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, mode, K, isa); })
            ->Unit(benchmark::kMillisecond);
      }
}
const int registered = (registerAll(), 0);

}  // namespace
