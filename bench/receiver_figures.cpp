// The receiver's figures, measured: MER against Es/N0 through fixed paths, and
// the coded-bit error rate of the LLRs' hard decisions through two equal
// paths 2 ms apart fading with a 1 Hz two-sigma spread at the waveform's own
// 19 200 symbols/s (a sum-of-sinusoids stand-in for the mid-latitude
// disturbed condition), coherent and genie side by side, with the amount of
// signal behind each point and a 95% interval from the spread of the per-link
// error rates (errors come in fades, so the links, not the bits, are the
// independent trials).
//
//   receiver_figures [links-per-point] [threads]
//
// Each link is one "short" frame (4 data blocks, 12 224 symbols, 0.64 s).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../tests/unit/receiver_fixture.h"
#include "receiver/soft_demap.h"

using namespace hfw;
using namespace hfw::rx_fixture;

namespace {

struct Count {
  int64_t bits = 0, errors = 0;
  double mer = 0;
};

Count score(const Frame& f, const EqualizeOut& eq) {
  Count c;
  const DynArray<double> llr = hfwSoftDemap(eq.out, eq.noiseVar, f.milstd).llr;
  c.bits = llr.numel();
  for (int32_t i = 0; i < llr.numel(); ++i) c.errors += (llr[i] < 0) != (f.tx.InterOutMapIn[i] == 1);
  c.mer = merDb(eq.out, f.tx.ComplexPSKSymbols);
  return c;
}

// Mean of the per-link rates with a normal 95% interval over the links.
void acrossLinks(const std::vector<Count>& links, double& mean, double& lo, double& hi) {
  const double n = static_cast<double>(links.size());
  double s = 0, s2 = 0;
  for (const Count& c : links) {
    const double r = static_cast<double>(c.errors) / static_cast<double>(c.bits);
    s += r;
    s2 += r * r;
  }
  mean = s / n;
  const double sd = std::sqrt(std::max(0.0, (s2 - s * s / n) / (n - 1)));
  lo = std::max(0.0, mean - 1.959963984540054 * sd / std::sqrt(n));
  hi = mean + 1.959963984540054 * sd / std::sqrt(n);
}

}  // namespace

int main(int argc, char** argv) {
  const int links = argc > 1 ? std::atoi(argv[1]) : 100;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
  const Frame f = makeFrame("short", 1, 3);
  const double symbolsPerLink = f.milstd.preambleLength + f.milstd.probeLength + 4 * (f.milstd.dataLength + f.milstd.probeLength);

  std::printf("MER of the equalised symbols (dB) against Es/N0, 'short' frame (8704 data symbols), 4 noise draws each\n");
  std::printf("%-28s", "paths (equal power, total 1)");
  const double esnos[] = {0, 5, 10, 15, 20};
  for (double e : esnos) std::printf(" %7.0f dB", e);
  std::printf("\n");
  const double a2 = std::sqrt(0.5), a3 = std::sqrt(1 / 3.0);
  struct Fixed {
    const char* name;
    std::vector<int> d;
    std::vector<cdouble> g;
  } fixed[] = {
      {"one path", {0}, {cdouble(0.6, -0.8)}},
      {"two, 1 ms apart", {0, 96}, {a2, cdouble(0, a2)}},
      {"three, 0 / 2.6 / 5 ms", {0, 250, 480}, {a3, cdouble(0.4, std::sqrt(1 / 3.0 - 0.16)), -a3}},
      {"three, fractional delays", {0, 37, 481}, {a3, cdouble(0, -a3), cdouble(-0.5, std::sqrt(1 / 3.0 - 0.25))}},
  };
  for (const Fixed& c : fixed) {
    std::printf("%-28s", c.name);
    for (double e : esnos) {
      double mer = 0;
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        DynArray<cdouble> y = multipath(f.shaped, c.d, c.g);
        addNoise(y, e, seed);
        const Received r = frontEnd(f, y);
        mer += merDb(hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, VarReceiver{}).out, f.tx.ComplexPSKSymbols) / 4;
      }
      std::printf(" %10.2f", mer);
    }
    std::printf("\n");
  }

  std::printf("\nTwo equal paths 2 ms apart, 1 Hz two-sigma spread, 19 200 symbols/s: coded-bit error rate of the\n"
              "LLRs' hard decisions, %d links per point (%.0f s of signal), 95%% interval across links\n",
              links, links * symbolsPerLink / 19200);
  std::printf("%8s  %-10s %10s %10s %22s %8s\n", "Es/N0", "receiver", "bits", "errors", "BER [95% interval]", "MER dB");
  for (double e : {5.0, 10.0, 12.5, 15.0, 20.0}) {
    Count total[2];
    std::atomic<int> next{0};
    std::vector<Count> perLink[2];
    perLink[0].resize(static_cast<std::size_t>(links));
    perLink[1].resize(static_cast<std::size_t>(links));
    auto work = [&] {
      for (int i; (i = next.fetch_add(1)) < links;) {
        DynArray<cdouble> taps;
        const DynArray<cdouble> y = fadingTwoPath(f.shaped, 19200 * 5, 192, 1.0, e, 7000 + i, &taps);
        const Received r = frontEnd(f, y);
        perLink[0][static_cast<std::size_t>(i)] = score(f, hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, VarReceiver{}));
        VarReceiver g;
        g.mode = "genie";
        g.taps = taps;
        g.delays = DynArray<double>::columnOf({0, 0.002});
        perLink[1][static_cast<std::size_t>(i)] = score(f, hfwEqualize(r.mf, r.frameStart, f.milstd, f.vs, g));
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    for (int k = 0; k < 2; ++k) {
      for (const Count& c : perLink[k]) {
        total[k].bits += c.bits;
        total[k].errors += c.errors;
        total[k].mer += c.mer / links;
      }
      double mean, lo, hi;
      acrossLinks(perLink[k], mean, lo, hi);
      std::printf("%6.1f dB  %-10s %10lld %10lld  %.2e [%.2e, %.2e] %8.2f\n", e, k ? "genie" : "coherent",
                  static_cast<long long>(total[k].bits), static_cast<long long>(total[k].errors), mean, lo, hi,
                  total[k].mer);
    }
    std::fflush(stdout);
  }
  return 0;
}
