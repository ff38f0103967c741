// hfwAcquire's measured figures (a plain program: prints its tables):
// detection probability, carrier-offset error against the Cramer-Rao bound
// and WID reading against SNR on white noise, with the offset uniform in
// +-75 Hz and the start uniform in the first half second; false alarms on
// noise alone; the search's speed on a 10-second capture.
//
//   acquire_figures [trials per SNR] [seconds of noise alone] [seed]
//
// The seed (20261218 unless given) draws every offset, start and noise; a
// run with another seed is an independent sample. Each detection whose WID
// is read wrong is printed on a line of its own (# wid ...) with its trial,
// offset, start and what was read.
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "channel/hf_channel.h"
#include "params/milstd.h"
#include "receiver/acquire.h"
#include "runtime/native_host.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "tx/sender.h"

using namespace hfw;

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 200;
  const int noiseSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const VarShapping vs{0.35, 6, 5};
  const double Rs = 19200, fs = Rs * 5;
  const Milstd m = hfwModeSetup(VarMilstd{"ultrashort", 1, 0, 9, 7, 1, 1});
  NativeHost host;
  const SenderOut tx = hfwSender(m, 1, 1, host);
  // The preamble and what follows it up to the second probe.
  const int32_t keep = static_cast<int32_t>((m.preambleLength + 2 * m.probeLength + m.dataLength) * 5);
  DynArray<cdouble> shaped = hfwPulseShaper(tx.MultiplexOut, vs).out;
  const unsigned long long seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261218ULL;
  std::mt19937_64 g(seed);
  auto widMiss = [](const char* where, double snr, int t, double f, int64_t lead, const AcquireOut& a) {
    std::printf("# wid %s %.1f dB trial %d: offset %.3f Hz, lead %lld samples; read waveform %g, %s, K %g, widParity %g, "
                "metric %.3f, snr %.2f dB, count %g (parity %g), probe fit %.3f\n",
                where, snr, t, f, static_cast<long long>(lead), a.waveform, a.modointer.c_str(), a.codLength, a.widParity,
                a.metric, a.snrdB, a.count, a.countParity, a.probeFit);
  };
  std::uniform_real_distribution<double> U(0, 1);
  std::printf("SNR_dB EsN0_dB trials detected P_detect [95%%] wid_ok f_rms_Hz crb_Hz start_within_1\n");
  for (double snr : {-6.0, -3.0, 0.0, 3.0}) {
    const double esno = snr + 10 * std::log10(1.25);
    const double sigma = std::sqrt(std::pow(10.0, -esno / 10) / 2);
    std::normal_distribution<double> N(0, sigma);
    int det = 0, wid = 0, onTime = 0;
    double e2 = 0;
    for (int t = 0; t < trials; ++t) {
      const double f = 150 * U(g) - 75;
      const int64_t lead = static_cast<int64_t>(0.5 * fs * U(g));
      DynArray<cdouble> y = DynArray<cdouble>::column(static_cast<int32_t>(lead + keep + 2000));
      for (int32_t k = 0; k < keep && k < shaped.numel(); ++k)
        y[static_cast<int32_t>(lead + k)] = shaped[k] * std::polar(1.0, 6.283185307179586 * f * k / fs);
      for (int32_t k = 0; k < y.numel(); ++k) y[k] += cdouble(N(g), N(g));
      const AcquireOut a = hfwAcquire(hfwMatchShaper(y, vs).out, vs, VarAcquire{});
      if (a.found != 1) continue;
      ++det;
      const bool right = a.modointer == "ultrashort" && a.codLength == 7 && a.waveform == 6;
      wid += right;
      if (!right) widMiss("white", snr, t, f, lead, a);
      onTime += std::abs(a.start - static_cast<double>(lead + 61)) <= 1;
      e2 += (a.frequencyOffset - f) * (a.frequencyOffset - f);
    }
    // Wilson interval on the detection probability.
    const double z = 1.96, p = static_cast<double>(det) / trials;
    const double c = (p + z * z / (2 * trials)) / (1 + z * z / trials);
    const double h = z * std::sqrt(p * (1 - p) / trials + z * z / (4.0 * trials * trials)) / (1 + z * z / trials);
    // Cramer-Rao bound over the 4608 preamble symbols.
    const double rho = std::pow(10.0, esno / 10), n = 4608;
    const double crb = std::sqrt(6 * Rs * Rs / (39.47841760435743 * rho * n * (n * n - 1)));
    std::printf("%6.1f %7.2f %6d %8d %8.4f [%.4f, %.4f] %6d %8.4f %7.4f %6d\n", snr, esno, trials, det, p, c - h,
                c + h, wid, det ? std::sqrt(e2 / det) : NAN, crb, onTime);
  }
  // 'poor' (two fading paths 2 ms apart, 1 Hz spread) through hfwHFChannel,
  // its own carrier offset uniform in +-75 Hz, the burst after up to half a
  // second of silence (the channel's noise covers it).
  std::printf("poor: SNR_dB trials detected P_detect [95%%] wid_ok f_rms_Hz\n");
  for (double snr : {3.0, 6.0}) {
    int det = 0, wid = 0;
    double e2 = 0;
    for (int t = 0; t < trials; ++t) {
      const double f = 150 * U(g) - 75;
      const int64_t lead = static_cast<int64_t>(0.5 * fs * U(g));
      DynArray<cdouble> x = DynArray<cdouble>::column(static_cast<int32_t>(lead + keep + 2000));
      for (int32_t k = 0; k < keep && k < shaped.numel(); ++k) x[static_cast<int32_t>(lead + k)] = shaped[k];
      VarHF v;
      v.profile = "itu-mid-disturbed";
      v.symbolRate = Rs;
      v.EsNodB = snr + 10 * std::log10(1.25);
      v.frequencyOffset = f;
      v.seed = 1000 + t;
      const HFChannelOut ch = hfwHFChannel(x, v, vs, host);
      const AcquireOut a = hfwAcquire(hfwMatchShaper(ch.out, vs).out, vs, VarAcquire{});
      if (a.found != 1) continue;
      ++det;
      const bool right = a.modointer == "ultrashort" && a.codLength == 7 && a.waveform == 6;
      wid += right;
      if (!right) widMiss("poor", snr, t, f, lead, a);
      e2 += (a.frequencyOffset - f) * (a.frequencyOffset - f);
    }
    const double z = 1.96, p = static_cast<double>(det) / trials;
    const double c = (p + z * z / (2 * trials)) / (1 + z * z / trials);
    const double h = z * std::sqrt(p * (1 - p) / trials + z * z / (4.0 * trials * trials)) / (1 + z * z / trials);
    std::printf("poor: %6.1f %6d %8d %8.4f [%.4f, %.4f] %6d %8.4f\n", snr, trials, det, p, c - h, c + h, wid,
                det ? std::sqrt(e2 / det) : NAN);
  }
  // Noise alone, one second at a time.
  int alarms = 0;
  std::normal_distribution<double> N(0, std::sqrt(0.5));
  double seconds = 0;
  for (int s = 0; s < noiseSeconds; ++s) {
    DynArray<cdouble> y = DynArray<cdouble>::column(static_cast<int32_t>(fs));
    for (int32_t k = 0; k < y.numel(); ++k) y[k] = cdouble(N(g), N(g));
    const DynArray<cdouble> mf = hfwMatchShaper(y, vs).out;
    // Processor time of this process (not wall time: the machine may be shared).
    const std::clock_t t0 = std::clock();
    alarms += hfwAcquire(mf, vs, VarAcquire{}).found == 1;
    seconds += static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
  }
  // Exact Poisson upper 97.5 % bound on the rate: the mean whose chance of
  // at most `alarms` events is 2.5 %.
  auto cdf = [](int k, double mu) {
    double term = std::exp(-mu), sum = term;
    for (int i = 1; i <= k; ++i) sum += (term *= mu / i);
    return sum;
  };
  double lo = 0, hi = 100 + 10.0 * alarms;
  for (int it = 0; it < 200; ++it) {
    const double mid = (lo + hi) / 2;
    (cdf(alarms, mid) > 0.025 ? lo : hi) = mid;
  }
  std::printf("noise alone: %d s, %d false alarms (95%% upper bound %.3g per second); search %.3f s per second of signal "
              "of processor time (%.1f times real time on one core)\n",
              noiseSeconds, alarms, hi / noiseSeconds, seconds / noiseSeconds,
              noiseSeconds / seconds);
  return 0;
}
