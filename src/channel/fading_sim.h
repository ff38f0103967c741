// hfwFadingSim: two-path Watterson fading followed by white Gaussian noise.
#pragma once

#include <span>
#include <string_view>

#include "channel/var_watterson.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/host.h"
#include "runtime/record.h"
#include "params/var_shapping.h"

namespace hfw {

struct FadingSimOut {
  DynArray<cdouble> raios{2};          // n-by-2 tap processes, one column per path
  double RER = 0;                      // delay of path 2 behind path 1, seconds
  double ED = 0;                       // Doppler spread, hertz
  DynArray<cdouble> WattersonOutAwgnIn;  // faded signal, n + D samples
  DynArray<cdouble> noise;             // the noise added to it
  DynArray<cdouble> AwgnOut;           // faded signal plus noise
};

template <>
struct RecordDesc<FadingSimOut> {
  using R = FadingSimOut;
  static constexpr FieldDesc<R> fields[] = {
      {"raios", &R::raios, ShapeRule::matrix()},
      {"RER", &R::RER, ShapeRule::scalar()},
      {"ED", &R::ED, ShapeRule::scalar()},
      {"WattersonOutAwgnIn", &R::WattersonOutAwgnIn, ShapeRule::column()},
      {"noise", &R::noise, ShapeRule::column()},
      {"AwgnOut", &R::AwgnOut, ShapeRule::column()},
  };
};

// One of the block's channel conditions: its name (varWatterson.model), the
// English name the link configuration also takes for it, the delay of the
// second path behind the first (tau, seconds) and the Doppler spread (f_D,
// hertz).
struct WattersonCondition {
  const char* model;
  const char* english;
  double delay;
  double doppler;
};

// The conditions in the order "bom", "moderado", "ruim", "muito_ruim"; the one
// called `model` (exact), or nullptr.
std::span<const WattersonCondition> wattersonConditions();
const WattersonCondition* findWattersonCondition(std::string_view model);

// Seeds the host generator from varWatterson.seed, draws the fading and the
// noise, and puts the caller's generator settings back on every path out of
// the call. Only varShapping.oversamplingFactor is read.
FadingSimOut hfwFadingSim(const DynArray<cdouble>& WattersonIn, const VarWatterson& varWatterson,
                          const VarShapping& varShapping, Host& host);

// What a caller keeps of the record: hfwFadingSim keeps it all; the link asks
// for the noisy signal alone (the other fields are then empty), and for the
// noise's energy, the sum of |noise(k)|^2 in sample order, added to
// *noiseEnergy when that is set. The values are the block's, bit for bit.
struct FadingParts {
  bool taps = true;   // raios
  bool faded = true;  // WattersonOutAwgnIn
  bool noise = true;  // noise
  double* noiseEnergy = nullptr;
};
FadingSimOut fadingSim(const DynArray<cdouble>& WattersonIn, const VarWatterson& varWatterson,
                       const VarShapping& varShapping, Host& host, const FadingParts& parts);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwFadingSim, "WattersonIn", "varWatterson", "varShapping")

}  // namespace hfw
