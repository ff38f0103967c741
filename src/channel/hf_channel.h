// hfwHFChannel: a physical HF channel at the waveform's own rate. Each path is
// delayed (fractional delays by band-limited interpolation) and multiplied by
// its own complex Gaussian gain process with a Gaussian Doppler spectrum; then
// a fixed frequency offset and white Gaussian noise.
#pragma once

#include "channel/hf_profiles.h"
#include "channel/var_hf.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/host.h"
#include "runtime/record.h"
#include "params/var_shapping.h"

namespace hfw {

struct HFChannelOut {
  DynArray<cdouble> taps{2};   // n-by-P: each path's gain at the time of each input sample
  DynArray<double> paths{2};   // P-by-4: the paths used (delay s, power dB, spread Hz, shift Hz)
  DynArray<cdouble> faded;     // the multipath signal before noise, n + D_max samples
  DynArray<cdouble> noise;     // the noise added to it
  DynArray<cdouble> out;       // faded + noise
};

template <>
struct RecordDesc<HFChannelOut> {
  using R = HFChannelOut;
  static constexpr FieldDesc<R> fields[] = {
      {"taps", &R::taps, ShapeRule::matrix()},
      {"paths", &R::paths, ShapeRule::matrix()},
      {"faded", &R::faded, ShapeRule::column()},
      {"noise", &R::noise, ShapeRule::column()},
      {"out", &R::out, ShapeRule::column()},
  };
};

// Most paths a custom profile may have.
inline constexpr int kMaxHFPaths = 64;

// Checks every argument first (nothing is drawn when one is wrong), then seeds
// the host generator from varHF.seed, draws each fading path's white values
// (randn(W_p, 2), paths in order) and the noise (randn(N, 1) twice; none when
// EsNodB is Inf), and puts the caller's generator settings back on every path
// out of the call. Only varShapping.oversamplingFactor is read.
HFChannelOut hfwHFChannel(const DynArray<cdouble>& x, const VarHF& varHF, const VarShapping& varShapping,
                          Host& host);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwHFChannel, "x", "varHF", "varShapping")

}  // namespace hfw
