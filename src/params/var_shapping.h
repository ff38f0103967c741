// varShapping: the pulse-shaping record shared by the filters, the channel,
// symbol timing and frame synchronisation.
#pragma once

#include "runtime/record.h"

namespace hfw {

struct VarShapping {
  double rolloffFactor = 0;       // roll-off factor beta
  double pulseDelay = 0;          // D: half-length of the pulse in symbol periods
  double oversamplingFactor = 0;  // L: samples per symbol period
};

template <>
struct RecordDesc<VarShapping> {
  using R = VarShapping;
  static constexpr FieldDesc<R> fields[] = {
      {"rolloffFactor", &R::rolloffFactor, ShapeRule::scalar()},
      {"pulseDelay", &R::pulseDelay, ShapeRule::scalar()},
      {"oversamplingFactor", &R::oversamplingFactor, ShapeRule::scalar()},
  };
};

}  // namespace hfw
