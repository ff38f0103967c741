// varHF: the configuration record of the physical HF channel (hfwHFChannel).
#pragma once

#include <string>

#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct VarHF {
  std::string profile;     // a named condition, or "custom"
  DynArray<double> paths{2};  // custom: P-by-4, one row per path: delay s, power dB, spread Hz, shift Hz
  double symbolRate = 0;   // symbols per second of the input; the sample rate is L times it
  double EsNodB = 0;       // symbol energy over noise density, dB (Es = 1); Inf: no noise
  double frequencyOffset = 0;  // Hz, applied to the whole received signal
  double seed = 0;         // seed of the host generator for every call
};

template <>
struct RecordDesc<VarHF> {
  using R = VarHF;
  static constexpr FieldDesc<R> fields[] = {
      {"profile", &R::profile, ShapeRule::row(50)},
      {"paths", &R::paths, ShapeRule::matrix()},
      {"symbolRate", &R::symbolRate, ShapeRule::scalar()},
      {"EsNodB", &R::EsNodB, ShapeRule::scalar()},
      {"frequencyOffset", &R::frequencyOffset, ShapeRule::scalar()},
      {"seed", &R::seed, ShapeRule::scalar()},
  };
};

}  // namespace hfw
