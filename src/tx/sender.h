// The transmitter: random data bits through encoding, interleaving, mapping,
// scrambling and multiplexing into the transmit symbol stream, with the output
// of every stage returned so that each receive-side stage can be compared with
// its transmit-side counterpart.
#pragma once

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/host.h"
#include "runtime/record.h"

namespace hfw {

// One column per stage, in the order the host sees the fields.
struct SenderOut {
  DynArray<double> BitInCodIn;            // random data bits
  DynArray<double> CodOutInterIn;         // encoder output, block 1 first
  DynArray<double> InterOutMapIn;         // interleaver output
  DynArray<double> MapOutScrambIn;        // mapped symbol numbers
  DynArray<double> ScrambOutMultiplexIn;  // scrambled symbol numbers
  DynArray<cdouble> ComplexPSKSymbols;    // constellation point of every scrambled number
  DynArray<cdouble> ModConstellation;     // copy of milstd.constellation
  DynArray<double> ProbeInfo;             // 1 for every preamble or probe symbol of MultiplexOut
  DynArray<cdouble> MultiplexOut;         // preamble, probe, then data blocks each followed by a probe
};

template <>
struct RecordDesc<SenderOut> {
  using R = SenderOut;
  static constexpr FieldDesc<R> fields[] = {
      {"BitInCodIn", &R::BitInCodIn, ShapeRule::column()},
      {"CodOutInterIn", &R::CodOutInterIn, ShapeRule::column()},
      {"InterOutMapIn", &R::InterOutMapIn, ShapeRule::column()},
      {"MapOutScrambIn", &R::MapOutScrambIn, ShapeRule::column()},
      {"ScrambOutMultiplexIn", &R::ScrambOutMultiplexIn, ShapeRule::column()},
      {"ComplexPSKSymbols", &R::ComplexPSKSymbols, ShapeRule::column()},
      {"ModConstellation", &R::ModConstellation, ShapeRule::column()},
      {"ProbeInfo", &R::ProbeInfo, ShapeRule::column()},
      {"MultiplexOut", &R::MultiplexOut, ShapeRule::column()},
  };
};

// Draws nframe * milstd.inputBitsPerInter bits from the host generator seeded
// with `seed` (the caller's generator settings are put back on every path out of
// the call) and runs them through every transmit stage.
SenderOut hfwSender(const Milstd& milstd, double nframe, double seed, Host& host);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwSender, "milstd", "nframe", "seed")

}  // namespace hfw
