// varWatterson: the channel simulator's configuration record.
#pragma once

#include <string>

#include "runtime/record.h"

namespace hfw {

struct VarWatterson {
  std::string model;  // channel condition: "bom", "moderado", "ruim" or "muito_ruim"
  double EsNodB = 0;  // symbol energy to noise density, dB
  double seed = 0;    // seed of the host generator for every call
};

template <>
struct RecordDesc<VarWatterson> {
  using R = VarWatterson;
  static constexpr FieldDesc<R> fields[] = {
      {"model", &R::model, ShapeRule::row(50)},
      {"EsNodB", &R::EsNodB, ShapeRule::scalar()},
      {"seed", &R::seed, ShapeRule::scalar()},
  };
};

}  // namespace hfw
