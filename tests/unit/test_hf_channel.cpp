// The physical HF channel (hfwHFChannel) on NativeHost: host calls and checks,
// the delays, the noise, and the statistics of the gain processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channel/frac_delay.h"
#include "channel/hf_channel.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"
#include "test_support.h"

namespace {

using hfw::cdouble;
using hfw::DynArray;
using hfw::HFChannelOut;
using hfw::test_support::errorOf;

constexpr double kPi = 3.141592653589793;

// A NativeHost that writes down every call, and can be told to fail on the
// k-th randn.
class LoggingHost final : public hfw::Host {
 public:
  explicit LoggingHost(uint32_t initial = 0) : inner(initial) {}
  std::unique_ptr<hfw::SavedSettings> seed(double s) override {
    log.push_back("rng(" + num(s) + ")");
    return inner.seed(s);
  }
  void restore(const hfw::SavedSettings& s) override {
    log.push_back("rng(saved)");
    inner.restore(s);
  }
  DynArray<double> rand(double n) override {
    log.push_back("rand(" + num(n) + ")");
    return inner.rand(n);
  }
  DynArray<double> randn(double r, double c) override {
    log.push_back("randn(" + num(r) + "," + num(c) + ")");
    if (--failAt == 0) throw hfw::RunError(hfw::ErrorKind::Check, "hfw:host:callFailed", "randn failed");
    return inner.randn(r, c);
  }
  hfw::NativeHost inner;
  std::vector<std::string> log;
  int failAt = -1;

 private:
  static std::string num(double v) { return std::to_string(static_cast<long long>(v)); }
};

hfw::VarHF hf(const std::string& profile, double EsNodB = 10, double seed = 7, double symbolRate = 19200) {
  hfw::VarHF v;
  v.profile = profile;
  v.symbolRate = symbolRate;
  v.EsNodB = EsNodB;
  v.seed = seed;
  return v;
}

hfw::VarHF custom(const std::vector<std::vector<double>>& rows, double symbolRate, double EsNodB = INFINITY) {
  hfw::VarHF v = hf("custom", EsNodB, 11, symbolRate);
  const int32_t cols = rows.empty() ? 4 : static_cast<int32_t>(rows[0].size());
  v.paths = DynArray<double>::matrix(static_cast<int32_t>(rows.size()), cols);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int32_t c = 0; c < cols; ++c) v.paths(static_cast<int32_t>(i), c) = rows[i][c];
  return v;
}

hfw::VarShapping shaping(double L) { return hfw::VarShapping{0.35, 6, L}; }

DynArray<cdouble> signal(int32_t n, unsigned seed = 3) {
  std::mt19937 g(seed);
  std::normal_distribution<double> d;
  auto x = DynArray<cdouble>::column(n);
  for (auto& v : x) v = cdouble(d(g), d(g));
  return x;
}

bool sameBits(const DynArray<cdouble>& a, const DynArray<cdouble>& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         (a.numel() == 0 || std::memcmp(a.data(), b.data(), sizeof(cdouble) * a.numel()) == 0);
}

// ---------------------------------------------------------------------------
// Profiles, sizes and the host calls of a successful call.

TEST(HFChannel, NamedProfilesTheirPathsSizesAndHostCalls) {
  struct Case {
    const char* profile;
    double delay, spread;  // of the second path (0: one path)
    int paths;
  } cases[] = {
      {"itu-low-quiet", 0.0005, 0.5, 2},   {"itu-low-moderate", 0.002, 1.5, 2}, {"itu-low-disturbed", 0.006, 10, 2},
      {"itu-mid-quiet", 0.0005, 0.1, 2},   {"good", 0.0005, 0.1, 2},            {"itu-mid-moderate", 0.001, 0.5, 2},
      {"moderate", 0.001, 0.5, 2},         {"itu-mid-disturbed", 0.002, 1, 2},  {"poor", 0.002, 1, 2},
      {"itu-mid-nvis", 0.007, 1, 2},       {"itu-high-quiet", 0.001, 0.5, 2},   {"itu-high-moderate", 0.003, 10, 2},
      {"itu-high-disturbed", 0.007, 30, 2}, {"bom", 0.0005, 0.1, 2},            {"moderado", 0.001, 0.5, 2},
      {"ruim", 0.002, 1, 2},               {"muito_ruim", 0.005, 5, 2},         {"flat", 0, 1, 1},
      {"awgn", 0, 0, 1},
  };
  const int n = 3000;
  const double L = 4, fs = L * 19200;
  const auto x = signal(n);
  for (const auto& c : cases) {
    LoggingHost host;
    const HFChannelOut r = hfw::hfwHFChannel(x, hf(c.profile), shaping(L), host);
    SCOPED_TRACE(c.profile);
    ASSERT_EQ(r.paths.rows(), c.paths);
    ASSERT_EQ(r.paths.cols(), 4);
    const int last = c.paths - 1;
    EXPECT_EQ(r.paths(last, 0), c.delay);
    EXPECT_EQ(r.paths(last, 2), c.spread);
    EXPECT_EQ(r.paths(0, 0), 0.0);
    double power = 0;
    for (int p = 0; p < c.paths; ++p) {
      EXPECT_EQ(r.paths(p, 2), c.spread);  // both paths alike
      EXPECT_EQ(r.paths(p, 3), 0.0);
      power += std::pow(10.0, r.paths(p, 1) / 10);
    }
    EXPECT_NEAR(power, 1.0, 1e-12);
    // The delayed path ends ceil(delay * fs) samples after the input.
    const int D = static_cast<int>(std::ceil(c.delay * fs - 1e-9));
    EXPECT_EQ(r.taps.rows(), n);
    EXPECT_EQ(r.taps.cols(), c.paths);
    EXPECT_EQ(r.faded.numel(), n + D);
    EXPECT_EQ(r.noise.numel(), n + D);
    ASSERT_EQ(r.out.numel(), n + D);
    for (int k = 0; k < n + D; ++k) ASSERT_EQ(r.out[k], r.faded[k] + r.noise[k]) << k;
    // Seed, one block of white values per fading path, two noise columns, restore.
    std::vector<std::string> want{"rng(7)"};
    for (int p = 0; p < c.paths; ++p)
      if (c.spread > 0) {
        ASSERT_GE(host.log.size(), want.size() + 1);
        EXPECT_EQ(host.log[want.size()].substr(host.log[want.size()].size() - 3), ",2)");
        want.push_back(host.log[want.size()]);
      }
    want.push_back("randn(" + std::to_string(n + D) + ",1)");
    want.push_back("randn(" + std::to_string(n + D) + ",1)");
    want.push_back("rng(saved)");
    EXPECT_EQ(host.log, want);
  }
}

TEST(HFChannel, AwgnPassesTheSignalAndNoNoiseDrawsAtInfinity) {
  const auto x = signal(500);
  LoggingHost host;
  const auto r = hfw::hfwHFChannel(x, hf("awgn", INFINITY), shaping(4), host);
  EXPECT_TRUE(sameBits(r.faded, x));
  EXPECT_TRUE(sameBits(r.out, x));
  for (const cdouble z : r.taps) ASSERT_EQ(z, cdouble(1, 0));
  for (const cdouble w : r.noise) ASSERT_EQ(w, cdouble(0, 0));
  EXPECT_EQ(host.log, (std::vector<std::string>{"rng(7)", "rng(saved)"}));
  // An empty input: no taps, the delayed path's tail of zeros plus noise.
  const auto e = hfw::hfwHFChannel(DynArray<cdouble>::column(0), hf("poor"), shaping(4), host);
  EXPECT_EQ(e.taps.rows(), 0);
  EXPECT_EQ(e.taps.cols(), 2);
  ASSERT_EQ(e.faded.numel(), 154);  // 2 ms at 76 800 samples/s: 153.6 samples
  for (int k = 0; k < 154; ++k) EXPECT_EQ(e.faded[k], cdouble(0, 0));
}

// ---------------------------------------------------------------------------
// Bad arguments: each a clear error naming the argument and field, raised
// before the generator is touched.

TEST(HFChannel, FailuresNameTheFieldAndDrawNothing) {
  struct Case {
    const char* what;
    hfw::VarHF v;
    double L;
    const char* id;
    const char* text;
  };
  auto withPaths = [](std::vector<std::vector<double>> rows) { return custom(rows, 2400, 10); };
  auto with = [](auto f) {
    hfw::VarHF v = hf("poor");
    f(v);
    return v;
  };
  const Case cases[] = {
      {"unknown profile", hf("Poor"), 4, "hfw:hfchannel:unknownProfile", "field 'profile': expected one of"},
      {"blank profile", hf(""), 4, "hfw:hfchannel:unknownProfile", "got ''"},
      {"L fractional", hf("poor"), 2.5, "hfw:hfchannel:badValue", "argument 'varShapping', field 'oversamplingFactor'"},
      {"L zero", hf("poor"), 0, "hfw:hfchannel:badValue", "'oversamplingFactor': expected a whole number >= 1"},
      {"symbolRate 0", hf("poor", 10, 7, 0), 4, "hfw:hfchannel:badValue", "field 'symbolRate'"},
      {"symbolRate NaN", hf("poor", 10, 7, NAN), 4, "hfw:hfchannel:badValue", "field 'symbolRate'"},
      {"EsNodB NaN", hf("poor", NAN), 4, "hfw:hfchannel:badValue", "field 'EsNodB'"},
      {"EsNodB -Inf", hf("poor", -INFINITY), 4, "hfw:hfchannel:badValue", "field 'EsNodB'"},
      {"offset Inf", with([](hfw::VarHF& v) { v.frequencyOffset = INFINITY; }), 4, "hfw:hfchannel:badValue",
       "field 'frequencyOffset'"},
      {"offset beyond half the sample rate", with([](hfw::VarHF& v) { v.frequencyOffset = 1e9; }), 4,
       "hfw:hfchannel:badValue", "within half the sample rate (38400 Hz); got 1000000000"},
      {"seed fractional", hf("poor", 10, 1.5), 4, "hfw:hfchannel:badValue", "field 'seed'"},
      {"seed negative", hf("poor", 10, -1), 4, "hfw:hfchannel:badValue", "field 'seed'"},
      {"custom 3 columns", withPaths({{0, 0, 1}}), 4, "hfw:hfchannel:badValue", "got a 1x3 matrix"},
      {"custom empty", custom({}, 2400, 10), 4, "hfw:hfchannel:badValue", "field 'paths': expected a P-by-4"},
      {"negative delay", withPaths({{0, 0, 1, 0}, {-1e-3, 0, 1, 0}}), 4, "hfw:hfchannel:badValue", "row 2"},
      {"NaN power", withPaths({{0, NAN, 1, 0}}), 4, "hfw:hfchannel:badValue", "expected finite values"},
      {"negative spread", withPaths({{0, 0, -1, 0}}), 4, "hfw:hfchannel:badValue", "Doppler spread"},
      {"spread too wide", withPaths({{0, 0, 1201, 0}}), 4, "hfw:hfchannel:badValue", "an eighth of the sample rate"},
      {"shift beyond fs/2", withPaths({{0, 0, 1, 4801}}), 4, "hfw:hfchannel:badValue", "Doppler shift"},
      {"huge delay", withPaths({{1e6, 0, 0, 0}}), 4, "hfw:hfchannel:badValue", "2^31 - 1 samples"},
      {"rate too low for the profile", hf("itu-high-disturbed", 10, 7, 50), 4, "hfw:hfchannel:badValue",
       "field 'symbolRate': expected a sample rate L*symbolRate of at least 8 times"},
  };
  for (const auto& c : cases) {
    LoggingHost host(5);
    hfw::NativeHost twin(5);
    const auto e = errorOf([&] { hfw::hfwHFChannel(signal(10), c.v, shaping(c.L), host); });
    EXPECT_EQ(e.identifier(), c.id) << c.what;
    EXPECT_NE(e.message().find(c.text), std::string::npos) << c.what << ": " << e.message();
    EXPECT_EQ(e.message().rfind("hfwHFChannel: argument '", 0), 0u) << e.message();
    EXPECT_TRUE(host.log.empty()) << c.what;
    EXPECT_EQ(host.inner.normal(), twin.normal()) << c.what;
  }
}

TEST(HFChannel, ReproducibleAndTheCallersGeneratorUndisturbed) {
  const auto x = signal(20000);
  hfw::VarHF v = custom({{0, -1, 3, 2}, {0.00123, -4, 0.7, -1}, {0.0031, -9, 0, 5}}, 2400, 12);
  v.frequencyOffset = 7.5;
  LoggingHost a(1), b(2);
  b.inner.normal();  // the callers' generators are in different states
  const auto r1 = hfw::hfwHFChannel(x, v, shaping(4), a);
  const auto r2 = hfw::hfwHFChannel(x, v, shaping(4), b);
  EXPECT_TRUE(sameBits(r1.taps, r2.taps));
  EXPECT_TRUE(sameBits(r1.out, r2.out));
  v.seed = 12;
  EXPECT_FALSE(sameBits(hfw::hfwHFChannel(x, v, shaping(4), a).taps, r1.taps));
  // After the calls each caller continues its own sequence.
  hfw::NativeHost twinA(1), twinB(2);
  twinB.normal();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.inner.normal(), twinA.normal());
    EXPECT_EQ(b.inner.normal(), twinB.normal());
  }
  // A host failing inside the call (each of its three randn calls in turn):
  // the caller's settings are put back all the same.
  for (int failAt = 1; failAt <= 3; ++failAt) {
    LoggingHost h(9);
    hfw::NativeHost twin(9);
    h.failAt = failAt;
    const auto e = errorOf([&] { hfw::hfwHFChannel(x, v, shaping(4), h); });
    EXPECT_EQ(e.identifier(), "hfw:host:callFailed");
    EXPECT_EQ(h.log.back(), "rng(saved)") << failAt;
    EXPECT_EQ(h.inner.normal(), twin.normal()) << failAt;
  }
}

// ---------------------------------------------------------------------------
// Delays, shift and offset on fixed paths.

TEST(HFChannel, FixedPathReproducesTheDelayedToneWithShiftAndOffset) {
  struct Case {
    double delay, powerdB, shift, offset, tol;
  } cases[] = {
      {0.0005, 0, 0, 0, 1e-12},        // 4 whole samples at 8000 samples/s
      {0.0005, -6, 3, 0, 1e-12},       // the shift rotates the gain
      {0.0005, 0, 0, -11.5, 1e-12},    // the offset rotates the output
      {0.000613, 0, 0, 0, 1e-5},       // 4.904 samples: band-limited interpolation
      {0.0021, -3, -2.5, 4, 1e-5},     // 16.8 samples, all together
  };
  const double fs = 8000, f0 = 700;  // a tone at 0.0875 cycles per sample
  const int n = 4000;
  auto x = DynArray<cdouble>::column(n);
  for (int k = 0; k < n; ++k) x[k] = std::polar(1.0, 2 * kPi * f0 * k / fs);
  for (const auto& c : cases) {
    hfw::VarHF v = custom({{c.delay, c.powerdB, 0, c.shift}}, 2000);
    v.frequencyOffset = c.offset;
    hfw::NativeHost host;
    const auto r = hfw::hfwHFChannel(x, v, shaping(4), host);
    const double a = std::pow(10.0, c.powerdB / 20), d = c.delay * fs;
    for (int k = 0; k < n; ++k)
      ASSERT_NEAR(std::abs(r.taps[k] - std::polar(a, 2 * kPi * c.shift * k / fs)), 0, 1e-12) << k;
    // Away from the ends (the interpolator's half-length), the delayed tone.
    for (int k = static_cast<int>(d) + hfw::kFracHalf; k < n - hfw::kFracHalf; ++k) {
      const double t = k - d;  // input time of output k, in samples
      const cdouble want = std::polar(a, 2 * kPi * (f0 * t + c.shift * t + c.offset * k) / fs);
      ASSERT_LE(std::abs(r.faded[k] - want), c.tol) << "delay " << c.delay << " k " << k;
    }
  }
}

TEST(HFChannel, FractionalDelayMatchesTheExactBandLimitedSignal) {
  // A sum of 40 tones of random frequency, amplitude and phase filling the
  // band of the transmit filter's output, |f| <= (1 + 0.35)/(2L) cycles per
  // sample, delayed exactly on paper. The energy of the difference away from
  // the ends must be 50 dB below the signal's.
  const int n = 6000, tones = 40;
  for (double L : {2.0, 4.0}) {
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const double band = 1.35 / (2 * L);
    std::vector<double> f(tones), amp(tones), ph(tones);
    for (int m = 0; m < tones; ++m) f[m] = band * u(g), amp[m] = 1 + 0.5 * u(g), ph[m] = kPi * u(g);
    auto tone = [&](double t) {
      cdouble s = 0;
      for (int m = 0; m < tones; ++m) s += std::polar(amp[m], 2 * kPi * f[m] * t + ph[m]);
      return s;
    };
    auto x = DynArray<cdouble>::column(n);
    for (int k = 0; k < n; ++k) x[k] = tone(k);
    for (double d : {0.1, 0.37, 0.5, 0.93, 17.25}) {
      const double fs = 9600 * L;
      hfw::NativeHost host;
      const auto r = hfw::hfwHFChannel(x, custom({{d / fs, 0, 0, 0}}, 9600), shaping(L), host);
      double err = 0, sig = 0;
      for (int k = static_cast<int>(d) + hfw::kFracHalf; k < n - hfw::kFracHalf; ++k) {
        const cdouble want = tone(k - d);
        err += std::norm(r.faded[k] - want);
        sig += std::norm(want);
      }
      const double dB = 10 * std::log10(err / sig);
      EXPECT_LT(dB, -50) << "L " << L << " delay " << d;
      std::printf("fractional delay %.2f samples, L %g: error %.1f dB\n", d, L, dB);
    }
  }
}

// ---------------------------------------------------------------------------
// Statistics of the gain processes and of the noise.

// In-place radix-2 FFT (size a power of two).
void fft(std::vector<cdouble>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const cdouble w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      cdouble wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const cdouble s = a[i + k], t = a[i + k + len / 2] * wk;
        a[i + k] = s + t;
        a[i + k + len / 2] = s - t;
      }
    }
  }
}

// Welch estimate (Hann window, half overlap) of the power spectrum of z,
// bins from -fs/2 to fs/2 in steps of fs/N.
std::vector<double> welch(const std::vector<cdouble>& z, int N) {
  std::vector<double> S(N, 0.0), w(N);
  for (int i = 0; i < N; ++i) w[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / N);
  int segments = 0;
  for (std::size_t s = 0; s + N <= z.size(); s += N / 2, ++segments) {
    std::vector<cdouble> a(N);
    for (int i = 0; i < N; ++i) a[i] = z[s + i] * w[i];
    fft(a);
    for (int i = 0; i < N; ++i) S[(i + N / 2) % N] += std::norm(a[i]);
  }
  for (double& v : S) v /= segments;
  return S;
}

// Kolmogorov-Smirnov distance of envelope samples from the Rayleigh law of
// mean power omega: F(r) = 1 - exp(-r^2 / omega).
double ksRayleigh(std::vector<double> r, double omega) {
  std::sort(r.begin(), r.end());
  const double n = static_cast<double>(r.size());
  double d = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double F = 1 - std::exp(-r[i] * r[i] / omega);
    d = std::max({d, F - i / n, (i + 1) / n - F});
  }
  return d;
}

TEST(HFChannelStatistics, PowerRayleighGaussianDopplerCentredOnTheShiftAndUncorrelated) {
  // 400 s at 4800 samples/s (2400 symbols/s, L = 2) of two paths with a
  // 10 Hz spread (sigma 5 Hz), so the interpolation runs 15:1, as it runs
  // 80:1 for the 30 Hz profile at 76 800 samples/s.
  struct Case {
    const char* what;
    hfw::VarHF v;
  } cases[] = {
      {"custom, shifted, unequal", custom({{0, -1, 10, 20}, {0.0013, -7, 10, -15}}, 2400)},
      {"itu-low-disturbed", hf("itu-low-disturbed", INFINITY, 3, 2400)},
  };
  const double fs = 4800, T = 400, sigma = 5;
  const int n = static_cast<int>(T * fs);
  const auto x = DynArray<cdouble>::column(n);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hfw::NativeHost host;
    const auto r = hfw::hfwHFChannel(x, c.v, shaping(2), host);
    for (int p = 0; p < 2; ++p) {
      const double want = std::pow(10.0, r.paths(p, 1) / 10), shift = r.paths(p, 3);
      const cdouble* z = r.taps.data() + static_cast<int64_t>(p) * n;
      // Mean power over T: |z|^2 has relative spread 1 and the Gaussian process
      // gives 2 sqrt(pi) sigma T = 7090 independent values' worth, so the mean
      // spreads by 1.2% (0.05 dB). Tolerance 0.25 dB, five standard deviations.
      double power = 0;
      for (int k = 0; k < n; ++k) power += std::norm(z[k]);
      power /= n;
      const double powerErr = 10 * std::log10(power / want);
      EXPECT_LT(std::fabs(powerErr), 0.25) << "path " << p + 1;
      // Envelope at 2000 instants 0.2 s apart (correlation exp(-2 pi^2 sigma^2
      // 0.04) = 3e-9: independent) against Rayleigh: the 0.1% critical value
      // of the KS distance is 1.95 / sqrt(2000) = 0.044.
      std::vector<double> env;
      for (int k = 0; k < n; k += static_cast<int>(0.2 * fs)) env.push_back(std::abs(z[k]));
      const double ks = ksRayleigh(env, want);
      EXPECT_LT(ks, 0.044) << "path " << p + 1;
      // Doppler spectrum: taken every 48th sample (100 Hz, wide enough for
      // the shift and 4 sigma), Welch over 256-sample segments (0.39 Hz bins;
      // sigma is 12.8 bins) with 311 half-overlapping segments, then 3 bins
      // averaged: each point spreads by about 4% (0.17 dB). Within +-1.5 dB of
      // the Gaussian of standard deviation spread/2 wherever that Gaussian is
      // above -20 dB (|f - shift| <= 3.03 sigma). A filter whose amplitude,
      // not power, is that Gaussian (0.71 sigma) misses by 9 dB at 2 sigma.
      std::vector<cdouble> sub;
      for (int k = 0; k < n; k += 48) sub.push_back(z[k]);
      const int N = 256;
      const double fsub = fs / 48, df = fsub / N;
      const auto S = welch(sub, N);
      double total = 0, centroid = 0;
      for (int i = 0; i < N; ++i) total += S[i], centroid += S[i] * (i - N / 2) * df;
      centroid /= total;
      // Centred on the shift: the centroid's spread is about sigma times the
      // power's relative spread, 0.06 Hz; tolerance 0.3 Hz.
      EXPECT_NEAR(centroid, shift, 0.3) << "path " << p + 1;
      double worst = 0;
      for (int i = 1; i + 1 < N; ++i) {
        const double f = (i - N / 2) * df - shift;
        const double g = std::exp(-f * f / (2 * sigma * sigma));
        if (g < 0.01) continue;
        const double measured = (S[i - 1] + S[i] + S[i + 1]) / 3 / total;
        // The Gaussian's share of one bin.
        const double model = g * df / (std::sqrt(2 * kPi) * sigma);
        worst = std::max(worst, std::fabs(10 * std::log10(measured / model)));
      }
      EXPECT_LT(worst, 1.5) << "path " << p + 1;
      std::printf("%s path %d: power %+.3f dB, KS %.4f, centroid %+.3f Hz (shift %+g), spectrum error %.2f dB\n",
                  c.what, p + 1, powerErr, ks, centroid, shift, worst);
    }
    // Paths uncorrelated: the normalised cross-correlation spreads by about
    // 1/sqrt(7090) = 1.2%; tolerance 0.06.
    cdouble cross = 0;
    double p1 = 0, p2 = 0;
    for (int k = 0; k < n; ++k) {
      cross += r.taps(k, 0) * std::conj(r.taps(k, 1));
      p1 += std::norm(r.taps(k, 0));
      p2 += std::norm(r.taps(k, 1));
    }
    EXPECT_LT(std::abs(cross) / std::sqrt(p1 * p2), 0.06);
  }
}

TEST(HFChannelStatistics, NoiseVarianceAndOutputIsFadedPlusNoise) {
  // 200 000 complex samples: the variance estimate spreads by 1/sqrt(200000)
  // = 0.22% (each part by 0.32%); tolerance +-0.1 dB = 2.3%.
  const int n = 200000;
  for (double EsNodB : {0.0, 10.0, -3.0}) {
    hfw::NativeHost host;
    const auto r = hfw::hfwHFChannel(signal(n), hf("poor", EsNodB), shaping(4), host);
    double re = 0, im = 0;
    for (const cdouble w : r.noise) re += w.real() * w.real(), im += w.imag() * w.imag();
    const double N = r.noise.numel(), want = std::pow(10.0, -EsNodB / 10);
    const double err = 10 * std::log10((re + im) / N / want);
    EXPECT_LT(std::fabs(err), 0.1) << EsNodB;
    EXPECT_LT(std::fabs(10 * std::log10(2 * re / N / want)), 0.1) << EsNodB;
    EXPECT_LT(std::fabs(10 * std::log10(2 * im / N / want)), 0.1) << EsNodB;
    for (int k = 0; k < r.out.numel(); ++k) ASSERT_EQ(r.out[k], r.faded[k] + r.noise[k]);
    std::printf("noise at EsNodB %g: variance %+.4f dB from 1/P\n", EsNodB, err);
  }
}

}  // namespace
