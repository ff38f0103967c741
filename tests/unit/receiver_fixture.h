// A transmitted frame, channels applied by hand, and the receive front end,
// for the receiver's tests and benchmarks.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/fading_sim.h"
#include "channel/tap_process.h"
#include "framesync/frame_lock.h"
#include "params/milstd.h"
#include "receiver/equalize.h"
#include "runtime/native_host.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "tx/sender.h"

namespace hfw::rx_fixture {

struct Frame {
  Milstd milstd;
  VarShapping vs{0.35, 6, 5};
  SenderOut tx;
  DynArray<cdouble> shaped;  // transmit filter output
};

inline Frame makeFrame(const char* modointer, double nframe, double seed, double L = 5) {
  Frame f;
  f.vs.oversamplingFactor = L;
  f.milstd = hfwModeSetup(VarMilstd{modointer, 1, 0, 9, 7, nframe, seed});
  NativeHost host;
  f.tx = hfwSender(f.milstd, nframe, seed, host);
  f.shaped = hfwPulseShaper(f.tx.MultiplexOut, f.vs).out;
  return f;
}

// Fixed paths: y(k) = sum_p g_p x(k - d_p), delays in whole samples.
inline DynArray<cdouble> multipath(const DynArray<cdouble>& x, const std::vector<int>& delays,
                                   const std::vector<cdouble>& gains) {
  int dmax = 0;
  for (int d : delays) dmax = std::max(dmax, d);
  DynArray<cdouble> y = DynArray<cdouble>::column(x.numel() + dmax);
  for (std::size_t p = 0; p < delays.size(); ++p)
    for (int32_t k = 0; k < x.numel(); ++k) y[k + delays[p]] += gains[p] * x[k];
  return y;
}

// Complex white noise of variance 10^(-EsNodB/10) per sample (Es = 1).
inline void addNoise(DynArray<cdouble>& y, double EsNodB, uint32_t seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> n(0.0, std::sqrt(std::pow(10.0, -EsNodB / 10) / 2));
  for (int32_t k = 0; k < y.numel(); ++k) y[k] += cdouble(n(g), n(g));
}

struct Received {
  DynArray<cdouble> mf;  // matched filter output
  double frameStart = 1;
};

inline Received frontEnd(const Frame& f, const DynArray<cdouble>& channelOut) {
  Received r;
  r.mf = hfwMatchShaper(channelOut, f.vs).out;
  const DynArray<double> k = hfwFrameLock(r.mf, f.milstd, f.vs);
  r.frameStart = k.numel() ? k[0] : 1;
  return r;
}

// Modulation error ratio of equalised symbols against the points sent, dB.
inline double merDb(const DynArray<cdouble>& out, const DynArray<cdouble>& sent) {
  double e = 0;
  const int32_t n = std::min(out.numel(), sent.numel());
  for (int32_t i = 0; i < n; ++i) e += std::norm(out[i] - sent[i]);
  return -10 * std::log10(e / n);
}

}  // namespace hfw::rx_fixture

namespace hfw::rx_fixture {

// Two equal Rayleigh-fading paths at the waveform's own rate (sums of 20
// sinusoids with Gaussian frequencies of standard deviation spread/2), the
// second delayed by delaySamples, with white noise: a stand-in for the 2 ms /
// 1 Hz mid-latitude disturbed condition. taps gets the n-by-2 path gains.
inline DynArray<cdouble> fadingTwoPath(const DynArray<cdouble>& x, double sampleRate, int delaySamples,
                                       double spreadHz, double EsNodB, uint32_t seed, DynArray<cdouble>* taps) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> nd(0.0, 1.0);
  const int32_t n = x.numel();
  PathSinusoids path[2];
  const double c = std::sqrt(0.5 / 2);  // each path 0.5 of the power; the engine scales by sqrt(1/20)
  for (PathSinusoids& p : path) {
    for (int m = 0; m < kSinusoids; ++m) {
      p.gainRe[m] = c * nd(g);
      p.gainIm[m] = c * nd(g);
      p.freq[m] = spreadHz / 2 * nd(g);
    }
  }
  DynArray<cdouble> z = DynArray<cdouble>::matrix(n, 2);
  tapProcesses(path[0], path[1], 1.0 / sampleRate, n, z.data(), z.data() + n);
  DynArray<cdouble> y = DynArray<cdouble>::column(n + delaySamples);
  for (int32_t k = 0; k < n; ++k) {
    y[k] += z(k, 0) * x[k];
    y[k + delaySamples] += z(k, 1) * x[k];
  }
  addNoise(y, EsNodB, seed + 1000);
  if (taps) *taps = std::move(z);
  return y;
}

}  // namespace hfw::rx_fixture
