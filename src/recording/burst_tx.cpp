/*
 * Builds a long baseband signal block by block and hands it to a callback, so the gaps are never
 * held whole; a burst is held whole while it is sent. The configurations are settled first, then
 * one loop alternates gap and burst, and both go through a single emit step that adds noise and
 * advances the sample count. Two separate generators keep the layout draws independent of how much
 * noise is drawn.
 */
#include "recording/burst_tx.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "chain/link.h"
#include "runtime/native_host.h"

namespace hfw::chain {

// Unit symbol energy is assumed: 20 dB gives 1 / 10^2 = 0.01, and an infinite Es/N0 gives exactly
// 0.
double noiseVariance(const LinkConfig& link) {
  return std::isfinite(link.EsNodB) ? 1 / std::pow(10.0, link.EsNodB / 10) : 0.0;
}

int64_t makeRecording(const RecordingPlan& plan, const std::function<void(const cdouble*, std::size_t)>& write,
                      const std::function<void(const PlannedBurst&)>& burst) {
  if (plan.bursts < 1) throw std::invalid_argument("hfw: the number of bursts must be at least 1; got " + std::to_string(plan.bursts));
  if (!(plan.gapMin >= 0) || !(plan.gapMax >= plan.gapMin) || !std::isfinite(plan.gapMax))
    throw std::invalid_argument("hfw: the gap must be seconds >= 0 (A or A:B with A <= B)");
  if (!std::isfinite(plan.offsetMin) || !std::isfinite(plan.offsetMax) || plan.offsetMax < plan.offsetMin)
    throw std::invalid_argument("hfw: the carrier offset must be Hz (F or A:B with A <= B)");
  // Every burst's configuration is checked before anything is written.
  std::vector<LinkConfig> links;
  for (int b = 0; b < plan.bursts; ++b) {
    LinkConfig c = plan.link;
    if (!plan.modes.empty()) {
      const RecordingPlan::Mode& m = plan.modes[static_cast<std::size_t>(b) % plan.modes.size()];
      c.modointer = m.modointer;
      c.codLength = m.codLength;
      if (m.waveform != 0) c.waveform = m.waveform;
    }
    // Seeds wrap at 2^32, so 4294967295 is followed by 0.
    c.seed = std::fmod(plan.link.seed + b, 4294967296.0);
    c.EsNodB = INFINITY;  // the noise is added over the whole recording
    c.turbo = 0;
    if (plan.link.channelSeed) c.channelSeed = std::fmod(*plan.link.channelSeed + b, 4294967296.0);
    else c.channelSeed.reset();
    links.push_back(checkConfig(c));
  }
  const LinkConfig first = checkConfig(plan.link);
  const double R = 19200.0 * first.oversamplingFactor;

  NativeHost draws;   // gaps and offsets
  draws.seed(first.seed);
  NativeHost noise;   // the noise
  noise.seed(*first.channelSeed);
  const bool noisy = plan.noise && std::isfinite(first.EsNodB);
  // Half the variance goes to each of the real and imaginary parts: 0.01 in total gives sigma
  // 0.0707.
  const double sigma = std::sqrt(noiseVariance(first) / 2);
  std::vector<cdouble> buf;
  int64_t at = 0;
  auto emit = [&](std::vector<cdouble>& x) {
    if (noisy)
      for (cdouble& v : x) {
        // Two named draws fix the order, real part first; as constructor arguments their
        // evaluation order would be unspecified and the samples could differ between builds.
        const double a = noise.normal();
        const double b = noise.normal();
        v += cdouble(sigma * a, sigma * b);
      }
    write(x.data(), x.size());
    at += static_cast<int64_t>(x.size());
  };
  // One draw is used even when gapMin equals gapMax, so the offsets drawn later do not depend on
  // that. 0.5 s at 96000 samples/s is 48000 samples, written as one block.
  auto gap = [&] {
    const double g = plan.gapMin + (plan.gapMax - plan.gapMin) * draws.uniform();
    int64_t n = std::llround(g * R);
    while (n > 0) {
      const int64_t k = std::min<int64_t>(n, 1 << 16);
      // Zeroed again for each block, because emit leaves its noise in the buffer.
      buf.assign(static_cast<std::size_t>(k), cdouble(0, 0));
      emit(buf);
      n -= k;
    }
  };
  for (int b = 0; b < plan.bursts; ++b) {
    gap();
    const double f = plan.offsetMin + (plan.offsetMax - plan.offsetMin) * draws.uniform();
    // The link's transmitter and channel (its impairments included), the
    // noise left out: the recording adds its own over the whole.
    NativeHost host;
    StageSeconds seconds{};
    const LinkConfig& c = links[static_cast<std::size_t>(b)];
    Transmission t = transmit(c, host, seconds);
    const ChannelOut ch = passChannel(c, t, host, seconds, false);
    const DynArray<cdouble>& y = ch.channel.AwgnOut;
    // The lead samples are still written below; they are only left out of the reported start and
    // length.
    PlannedBurst p{c, at + ch.leadSamples, y.numel() - ch.leadSamples, f};
    burst(p);
    for (int64_t i = 0; i < y.numel(); i += 1 << 16) {
      const int64_t k = std::min<int64_t>(y.numel() - i, 1 << 16);
      buf.resize(static_cast<std::size_t>(k));
      for (int64_t j = 0; j < k; ++j) {
        // The phase counts from the burst's first sample, not the block's, so it stays continuous
        // across blocks.
        const double ph = 2 * std::numbers::pi * f * static_cast<double>(i + j) / R;
        buf[static_cast<std::size_t>(j)] = y[static_cast<int32_t>(i + j)] * cdouble(std::cos(ph), std::sin(ph));
      }
      emit(buf);
    }
  }
  gap();
  return at;
}

}  // namespace hfw::chain
