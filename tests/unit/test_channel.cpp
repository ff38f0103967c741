// Watterson fading and noise stage of the channel simulator, on NativeHost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channel/fading_sim.h"
#include "channel/tap_process.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"

namespace {

using hfw::cdouble;
using hfw::DynArray;
using hfw::FadingSimOut;
using hfw::RunError;

constexpr const char* kBadModel = "ERRO! Tipo de canal Watterson invalido.";
constexpr const char* kBadDelay = "ERRO! Superamostragem incompativel com o atraso entre raios Watterson desejado.";

// A NativeHost that also writes down every call, in order.
class RecordingHost final : public hfw::Host {
 public:
  explicit RecordingHost(uint32_t initial = 0) : inner(initial) {}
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
    return inner.randn(r, c);
  }
  hfw::NativeHost inner;
  std::vector<std::string> log;

 private:
  static std::string num(double v) { return std::to_string(static_cast<long long>(v)); }
};

std::vector<std::string> successfulCalls(double seed, int total) {
  std::vector<std::string> want{"rng(" + std::to_string(static_cast<long long>(seed)) + ")"};
  for (int i = 0; i < 6; ++i) want.push_back("randn(1,20)");
  for (int i = 0; i < 2; ++i) want.push_back("randn(" + std::to_string(total) + ",1)");
  want.push_back("rng(saved)");
  return want;
}

hfw::VarWatterson watterson(const std::string& model, double EsNodB = 10, double seed = 7) {
  return hfw::VarWatterson{model, EsNodB, seed};
}
hfw::VarShapping oversampling(double L) { return hfw::VarShapping{0.35, 6, L}; }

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

// y(k) = x(k) z1(k) + x(k-D) z2(k-D), from 0, delayed term first.
std::vector<cdouble> combine(const DynArray<cdouble>& x, const DynArray<cdouble>& raios, int D) {
  const int n = x.numel();
  std::vector<cdouble> y(n + D);
  auto mul = [](cdouble a, cdouble b) {
    return cdouble(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
  };
  for (int k = 0; k < n + D; ++k) {
    double re = 0, im = 0;
    if (k - D >= 0 && k - D < n) {
      const cdouble p = mul(x[k - D], raios(k - D, 1));
      re += p.real();
      im += p.imag();
    }
    if (k < n) {
      const cdouble p = mul(x[k], raios(k, 0));
      re += p.real();
      im += p.imag();
    }
    y[k] = cdouble(re, im);
  }
  return y;
}

TEST(ChannelFadingSim, ConditionsDelaysLengthsAndHostCalls) {
  struct Case {
    const char* model;
    double L;
    int D;
    double RER, ED;
  } cases[] = {
      {"bom", 5, 6, 0.0005, 0.1},       {"moderado", 10, 24, 0.001, 0.5}, {"ruim", 5, 24, 0.002, 1.0},
      {"muito_ruim", 4, 48, 0.005, 5.0}, {"muito_ruim", 1, 12, 0.005, 5.0},
  };
  const int n = 150;
  const auto x = signal(n);
  for (const auto& c : cases) {
    RecordingHost host;
    const FadingSimOut r = hfw::hfwFadingSim(x, watterson(c.model), oversampling(c.L), host);
    const std::string what = std::string(c.model) + " L " + std::to_string(c.L);
    EXPECT_EQ(host.log, successfulCalls(7, n + c.D)) << what;
    EXPECT_EQ(r.RER, c.RER) << what;
    EXPECT_EQ(r.ED, c.ED) << what;
    EXPECT_EQ(r.raios.rows(), n);
    EXPECT_EQ(r.raios.cols(), 2);
    ASSERT_EQ(r.WattersonOutAwgnIn.numel(), n + c.D) << what;
    EXPECT_EQ(r.noise.numel(), n + c.D);
    EXPECT_EQ(r.AwgnOut.numel(), n + c.D);
    // The delayed path enters D samples late: checks D and the combination.
    const auto y = combine(x, r.raios, c.D);
    for (int k = 0; k < n + c.D; ++k) ASSERT_EQ(r.WattersonOutAwgnIn[k], y[k]) << what << " sample " << k;
    for (int k = 0; k < n + c.D; ++k) ASSERT_EQ(r.AwgnOut[k], r.WattersonOutAwgnIn[k] + r.noise[k]);
  }
}

// The link asks for the noisy output alone, built block by block (tap
// processes, paths and noise of a few thousand samples at a time): its bits,
// the noise energy it sums and the generator it leaves must be the whole
// record's, for signals shorter than a block and across blocks, delays up to
// longer than a block, and hosts that draw in blocks or whole.
TEST(ChannelFadingSim, ThePartsAskedForAreTheWholeRecordsBits) {
  struct Case {
    const char* model;
    double L;
    int n, D;
  } cases[] = {
      {"ruim", 5, 0, 24},     {"ruim", 5, 3, 24},        {"bom", 5, 4096, 6},
      {"ruim", 5, 9000, 24},  {"muito_ruim", 400, 9000, 4800},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.model) + " L " + std::to_string(c.L) + " n " + std::to_string(c.n);
    const auto x = signal(c.n);
    hfw::NativeHost h1(4), h2(4);
    const FadingSimOut full = hfw::hfwFadingSim(x, watterson(c.model), oversampling(c.L), h1);
    const auto y = combine(x, full.raios, c.D);
    for (int k = 0; k < c.n + c.D; ++k) ASSERT_EQ(full.WattersonOutAwgnIn[k], y[k]) << what << " sample " << k;
    double energy = 0, want = 0;
    for (const cdouble& w : full.noise) want += std::norm(w);
    hfw::FadingParts parts{.taps = false, .faded = false, .noise = false, .noiseEnergy = &energy};
    const FadingSimOut alone = hfw::fadingSim(x, watterson(c.model), oversampling(c.L), h2, parts);
    EXPECT_TRUE(sameBits(alone.AwgnOut, full.AwgnOut)) << what;
    EXPECT_EQ(std::memcmp(&energy, &want, sizeof energy), 0) << what << ": " << energy << " vs " << want;
    EXPECT_EQ(alone.raios.numel() + alone.WattersonOutAwgnIn.numel() + alone.noise.numel(), 0) << what;
    EXPECT_EQ(h1.normal(), h2.normal()) << what;
    RecordingHost whole(4);  // asked for randn(total, 1) twice, as the record's block asks
    EXPECT_TRUE(sameBits(hfw::fadingSim(x, watterson(c.model), oversampling(c.L), whole, parts).AwgnOut, full.AwgnOut))
        << what;
    EXPECT_EQ(whole.log, successfulCalls(7, c.n + c.D)) << what;
  }
}

TEST(ChannelFadingSim, RejectsUnknownModelsBeforeSeeding) {
  for (const char* model : {"Bom", "bom ", " ruim", "", "muito ruim", "RUIM", "moderado2"}) {
    RecordingHost host;
    try {
      hfw::hfwFadingSim(signal(20), watterson(model), oversampling(5), host);
      ADD_FAILURE() << "accepted '" << model << "'";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), hfw::ErrorKind::Program);
      EXPECT_EQ(e.identifier(), "");
      EXPECT_EQ(e.message(), kBadModel);
    }
    EXPECT_TRUE(host.log.empty()) << model;
  }
}

TEST(ChannelFadingSim, CallersGeneratorIsLeftAsItWasOnEveryPath) {
  // Delays of 4.8, 9.6 and 19.2 samples with L = 4, and a fractional L.
  struct Case {
    const char* model;
    double L;
  } failing[] = {{"bom", 4}, {"moderado", 4}, {"ruim", 4}, {"muito_ruim", 2.55}, {"muito_ruim", NAN}};
  for (const auto& c : failing) {
    RecordingHost host(99);
    hfw::NativeHost twin(99);
    host.inner.normal();
    twin.normal();
    try {
      hfw::hfwFadingSim(signal(20), watterson(c.model), oversampling(c.L), host);
      ADD_FAILURE() << c.model << " L " << c.L << " accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.message(), kBadDelay);
    }
    // Seeded, then put back at once: nothing drawn, the caller's stream intact.
    EXPECT_EQ(host.log, (std::vector<std::string>{"rng(7)", "rng(saved)"}));
    EXPECT_EQ(host.inner.normal(), twin.normal()) << c.model;
  }
  RecordingHost host(5);
  hfw::NativeHost twin(5);
  hfw::hfwFadingSim(signal(30), watterson("ruim"), oversampling(10), host);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.inner.normal(), twin.normal());
}

TEST(ChannelFadingSim, ReproducibleFromTheSeedAlone) {
  const auto x = signal(1000);
  RecordingHost a(1), b(2);
  b.inner.normal();  // the callers' generators are in different states
  const auto r1 = hfw::hfwFadingSim(x, watterson("moderado", 3, 42), oversampling(10), a);
  const auto r2 = hfw::hfwFadingSim(x, watterson("moderado", 3, 42), oversampling(10), b);
  EXPECT_TRUE(sameBits(r1.raios, r2.raios));
  EXPECT_TRUE(sameBits(r1.noise, r2.noise));
  EXPECT_TRUE(sameBits(r1.AwgnOut, r2.AwgnOut));
  const auto r3 = hfw::hfwFadingSim(x, watterson("moderado", 3, 43), oversampling(10), a);
  EXPECT_FALSE(sameBits(r1.raios, r3.raios));

  // The fading draws come before the noise draws, so a shorter input sees the
  // same tap processes: a prefix of the longer one's.
  const auto shortRun = hfw::hfwFadingSim(signal(101), watterson("moderado", 3, 42), oversampling(10), a);
  for (int k = 0; k < 101; ++k) {
    ASSERT_EQ(shortRun.raios(k, 0), r1.raios(k, 0)) << k;
    ASSERT_EQ(shortRun.raios(k, 1), r1.raios(k, 1)) << k;
  }
}

TEST(ChannelFadingSim, EmptyInputAndNoiselessChannel) {
  hfw::NativeHost host;
  const auto empty = hfw::hfwFadingSim(DynArray<cdouble>::column(0), watterson("ruim", 0), oversampling(5), host);
  EXPECT_EQ(empty.raios.rows(), 0);
  EXPECT_EQ(empty.raios.cols(), 2);
  ASSERT_EQ(empty.WattersonOutAwgnIn.numel(), 24);
  for (int k = 0; k < 24; ++k) {
    EXPECT_EQ(empty.WattersonOutAwgnIn[k], cdouble(0, 0));
    EXPECT_EQ(empty.AwgnOut[k], empty.noise[k]);
    EXPECT_NE(empty.noise[k], cdouble(0, 0));
  }
  const auto clean = hfw::hfwFadingSim(signal(50), watterson("ruim", INFINITY), oversampling(5), host);
  for (int k = 0; k < clean.noise.numel(); ++k) {
    EXPECT_EQ(clean.noise[k], cdouble(0, 0));
    EXPECT_EQ(clean.AwgnOut[k], clean.WattersonOutAwgnIn[k]);
  }
}

TEST(ChannelTapProcess, IsTheSumOfTwentyDrawnSinusoids) {
  // Rebuild the sinusoids from the same draws and evaluate the sum term by
  // term with the C library's cosine and sine. n: past several anchors and
  // ending inside a lane group of every engine.
  const double seed = 17, L = 4, Ts = 1.0 / (L * 2400.0), fD = 5.0;
  const int n = 3001;
  hfw::NativeHost draws;
  draws.seed(seed);
  hfw::PathSinusoids path[2];
  for (auto& p : path) {
    const auto R1 = draws.randn(1, 20), R2 = draws.randn(1, 20), R3 = draws.randn(1, 20);
    for (int m = 0; m < 20; ++m) {
      p.gainRe[m] = (R1[m] + R2[m] * 0.0) * 0.5005932648504533;
      p.gainIm[m] = R2[m] * 0.5005932648504533;
      p.freq[m] = (fD / 2.0) * R3[m];
    }
  }
  std::vector<cdouble> want[2];
  for (int p = 0; p < 2; ++p) {
    want[p].resize(n);
    for (int k = 0; k < n; ++k) {
      const double t = Ts * k;
      double re = 0, im = 0;
      for (int m = 0; m < 20; ++m) {
        const double phi = path[p].freq[m] * (t * 6.283185307179586);
        const double er = std::cos(phi) * 0.22360679774997896, ei = std::sin(phi) * 0.22360679774997896;
        re += er * path[p].gainRe[m] - ei * path[p].gainIm[m];
        im += er * path[p].gainIm[m] + ei * path[p].gainRe[m];
      }
      want[p][k] = cdouble(re, im);
    }
  }
  // The reference is the term-by-term sum bit for bit. Every engine (terms
  // turned from sample to sample, phases afresh every 512 samples) is within
  // 1e-12 of it, scaled by the sum of the terms' magnitudes (the size the
  // process can reach; a sum that cancels has no relative precision to keep).
  double scale[2] = {0, 0};
  for (int p = 0; p < 2; ++p)
    for (int m = 0; m < 20; ++m) scale[p] += std::hypot(path[p].gainRe[m], path[p].gainIm[m]) * 0.22360679774997896;
  {
    auto z = DynArray<cdouble>::matrix(n, 2);
    hfw::tapProcessesFormula(path[0], path[1], Ts, n, z.data(), z.data() + n);
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < n; ++k) ASSERT_EQ(z(k, p), want[p][k]) << "formula, path " << p + 1 << " sample " << k;
  }
  for (const auto& engine : hfw::tapEngines()) {
    auto z = DynArray<cdouble>::matrix(n, 2);
    engine.taps(path[0], path[1], Ts, n, z.data(), z.data() + n);
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < n; ++k)
        ASSERT_LE(std::abs(z(k, p) - want[p][k]), 1e-12 * scale[p])
            << engine.name << " path " << p + 1 << " sample " << k;
  }
  // The block draws the same sinusoids.
  hfw::NativeHost host;
  const auto r = hfw::hfwFadingSim(signal(n), watterson("muito_ruim", 10, seed), oversampling(L), host);
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < n; ++k) ASSERT_LE(std::abs(r.raios(k, p) - want[p][k]), 1e-12 * scale[p]) << k;

  // A long link's span (808 000 samples at L = 5 on the fastest condition:
  // 67 s, phases up to thousands of radians), checked on every 997th sample
  // and on the last samples before and after an anchor.
  const int64_t N = 808000;
  const double Ts5 = 1.0 / (5 * 2400.0);
  std::vector<cdouble> one(static_cast<std::size_t>(N)), two(static_cast<std::size_t>(N));
  hfw::tapProcesses(path[0], path[1], Ts5, N, one.data(), two.data());
  std::vector<int64_t> check = {N - 1, 511, 512, 1023, 1024, N - 513};
  for (int64_t k = 0; k < N; k += 997) check.push_back(k);
  double worst = 0;
  for (int64_t k : check) {
    // Sample k alone: the formula at t = Ts5 k, as tapProcessesFormula sums it.
    cdouble ref[2];
    for (int p = 0; p < 2; ++p) {
      double re = 0, im = 0;
      for (int m = 0; m < 20; ++m) {
        const double phi = path[p].freq[m] * ((Ts5 * static_cast<double>(k)) * 6.283185307179586);
        const double er = std::cos(phi) * 0.22360679774997896, ei = std::sin(phi) * 0.22360679774997896;
        re += er * path[p].gainRe[m] - ei * path[p].gainIm[m];
        im += er * path[p].gainIm[m] + ei * path[p].gainRe[m];
      }
      ref[p] = cdouble(re, im);
    }
    worst = std::max(worst, std::abs(one[static_cast<std::size_t>(k)] - ref[0]) / scale[0]);
    worst = std::max(worst, std::abs(two[static_cast<std::size_t>(k)] - ref[1]) / scale[1]);
    ASSERT_LE(std::abs(one[static_cast<std::size_t>(k)] - ref[0]), 1e-12 * scale[0]) << "long, path 1 sample " << k;
    ASSERT_LE(std::abs(two[static_cast<std::size_t>(k)] - ref[1]), 1e-12 * scale[1]) << "long, path 2 sample " << k;
  }
  std::printf("tap processes over 67 s: largest difference from the formula %.3g of the terms' sum\n", worst);
}

// A long signal split over threads, in pieces that end inside a lane group of
// every engine, gives the same bits as one thread.
TEST(ChannelTapProcess, SameBitsOnAnyNumberOfThreads) {
  const int32_t n = 3 * 32768 + 13;
  const auto x = signal(n);
  hfw::NativeHost host;
  const int before = hfw::tapThreads();
  hfw::setTapThreads(1);
  const auto one = hfw::hfwFadingSim(x, watterson("ruim", 10, 5), oversampling(5), host);
  for (int threads : {2, 3, 7}) {
    hfw::setTapThreads(threads);
    const auto many = hfw::hfwFadingSim(x, watterson("ruim", 10, 5), oversampling(5), host);
    EXPECT_TRUE(sameBits(one.raios, many.raios)) << threads << " threads";
    EXPECT_TRUE(sameBits(one.AwgnOut, many.AwgnOut)) << threads << " threads";
  }
  hfw::setTapThreads(before);
}

TEST(ChannelTapProcess, VectorisedCosineAndSineWithinOneUlpOfTheCLibrary) {
  std::mt19937 g(5);
  std::uniform_real_distribution<double> wide(-3000.0, 3000.0), narrow(-4.0, 4.0);
  std::vector<double> x;
  for (int i = 0; i < 20000; ++i) x.push_back(wide(g));
  for (int i = 0; i < 20000; ++i) x.push_back(narrow(g));
  for (double v : {0.0, -0.0, 1e-300, 1.5707963267948966, 3.141592653589793, 1e5}) x.push_back(v);
  auto ulps = [](double got, double ref) {
    const double spacing = std::nextafter(std::fabs(ref), INFINITY) - std::fabs(ref);
    return std::fabs(got - ref) / spacing;
  };
  for (const auto& engine : hfw::tapEngines()) {
    std::vector<double> s(x.size()), c(x.size());
    engine.batch(x.data(), s.data(), c.data(), static_cast<int64_t>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_LE(ulps(s[i], std::sin(x[i])), 1.0) << engine.name << " sin(" << x[i] << ")";
      ASSERT_LE(ulps(c[i], std::cos(x[i])), 1.0) << engine.name << " cos(" << x[i] << ")";
    }
  }
  EXPECT_STREQ(hfw::sinCosEngine(), hfw::tapEngines().front().name);
}

TEST(ChannelStatistics, PathPowerGaussianDopplerAndNoiseVariance) {
  // Ensemble over S seeds of "muito_ruim" at L = 1 (f_s = 2400 Hz, D = 12).
  // Each path should have mean power 2c^2 = 10^-0.3 and autocorrelation
  // rho(tau) = exp(-2 pi^2 s^2 tau^2), the transform of a Gaussian Doppler
  // spectrum with standard deviation s = f_D / 2 = 2.5 Hz.
  const int S = 2000, W = 240, lag1 = 120, lag2 = 240, n = W + lag2;
  const double fs = 2400.0;
  double power[2] = {0, 0}, corr1[2] = {0, 0}, corr2[2] = {0, 0};
  double noiseRe = 0, noiseIm = 0;
  int64_t noiseCount = 0;
  const auto x = DynArray<cdouble>::column(n);
  hfw::NativeHost host;
  for (int s = 1; s <= S; ++s) {
    const auto r = hfw::hfwFadingSim(x, watterson("muito_ruim", 10, s), oversampling(1), host);
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < W; ++k) {
        const cdouble z0 = r.raios(k, p);
        power[p] += std::norm(z0);
        corr1[p] += (r.raios(k + lag1, p) * std::conj(z0)).real();
        corr2[p] += (r.raios(k + lag2, p) * std::conj(z0)).real();
      }
    for (const cdouble w : r.noise) {
      noiseRe += w.real() * w.real();
      noiseIm += w.imag() * w.imag();
    }
    noiseCount += r.noise.numel();
  }
  const double pi = 3.141592653589793;
  auto spread = [&](double rho, int lag) {
    const double tau = lag / fs;
    return std::sqrt(-std::log(rho) / (2 * pi * pi * tau * tau));
  };
  for (int p = 0; p < 2; ++p) {
    // |z|^2 at one time is exponential (relative spread 1) and a 0.1 s window
    // of a 2.5 Hz process holds about one independent value, so the mean over
    // 2000 seeds spreads by about 1/sqrt(2000) = 2.2%; eight independent
    // batches of 2000 seeds scattered by 2%. Tolerance 8%.
    const double meanPower = power[p] / (static_cast<double>(S) * W);
    EXPECT_NEAR(meanPower / std::pow(10.0, -0.3), 1.0, 0.08) << "path " << p + 1;
    // The spread estimates of those batches scattered by 1.5% at both lags
    // (rho near 0.73 and 0.29). Tolerance 6%: a flat spectrum of the same
    // standard deviation reads 24% high at the second lag, a classical
    // U-shaped one 43%, and a spread of f_D or f_D/sqrt(2) misses at both.
    EXPECT_NEAR(spread(corr1[p] / power[p], lag1) / 2.5, 1.0, 0.06) << "path " << p + 1;
    EXPECT_NEAR(spread(corr2[p] / power[p], lag2) / 2.5, 1.0, 0.06) << "path " << p + 1;
  }
  // Noise at 10 dB: variance 0.1 per complex sample, split evenly. About a
  // million samples per part give a relative spread of 0.14%; tolerance 1%.
  EXPECT_NEAR((noiseRe + noiseIm) / noiseCount / 0.1, 1.0, 0.01);
  EXPECT_NEAR(noiseRe / noiseCount / 0.05, 1.0, 0.01);
  EXPECT_NEAR(noiseIm / noiseCount / 0.05, 1.0, 0.01);
}

}  // namespace
