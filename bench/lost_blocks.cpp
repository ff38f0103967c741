// Links the estimating receiver loses where the genie does not: runs the
// links of a sweep (the same seeds as `hfwsim sweep` with the same options)
// with the coherent receiver, runs the genie on every link whose decoded BER
// is above 1e-2, and prints one line per such link and a summary per point.
//
//   lost_blocks --channel poor --snr 9,10,11,12 --links 500 --seed 31
//               [--first N] [--every] [--link-field value ...]
//
// --first N starts at link N (one-based) of each point, so a campaign can be
// continued; --every prints every link. Any other --name value is a link
// field (--codLength 9, --turbo 2, --startDelayRange 0.5, ...). A link's line
// also gives what the receiver knew of its own state: the equaliser's MER,
// the MER against the symbols sent, the coded-bit error rate, whether the
// frame came from the probe train, acquisition's SNR and probe fit, and
// whether the receiver retried the frame (0: no; 1: retried, its first result
// kept; 2: the retry kept). Every 100 links and at each point's end a summary line gives the decoded BER so far
// with the sweep's 95 % interval (widened across links on fading channels).
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "chain/link.h"
#include "chain/sweep.h"
#include "runtime/native_host.h"

using namespace hfw;

namespace {

std::vector<double> numberList(const std::string& s) {
  std::vector<double> v;
  std::size_t at = 0;
  while (at <= s.size()) {
    const std::size_t comma = s.find(',', at);
    v.push_back(std::stod(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  chain::retainFreedMemory();  // link after link reuses the same blocks of memory
  try {
    chain::SweepPlan plan;
    plan.link.modointer = "long";
    std::string channel = "poor";
    std::vector<double> snr{10.1};
    int64_t first = 1;
    bool every = false;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--every") {
        every = true;
        continue;
      }
      if (a.rfind("--", 0) != 0 || i + 1 >= argc) throw std::runtime_error("expected --name value, got " + a);
      const std::string v = argv[++i];
      if (a == "--channel")
        channel = v;
      else if (a == "--snr")
        snr = numberList(v);
      else if (a == "--links")
        plan.links = std::stoll(v);
      else if (a == "--seed")
        plan.seed = std::stod(v);
      else if (a == "--first")
        first = std::stoll(v);
      else
        chain::setConfigField(plan.link, a.substr(2), v);
    }
    plan.channels = {chain::conditionName(channel)};
    plan.axis = "snr";
    plan.values = snr;
    chain::resolveAxis(plan);
    chain::checkSweep(plan);
    std::printf("# channel snr link seed channelSeed coherentErrors coherentBer genieErrors acquired events "
                "equalizerMerdB merdB codedBer fromProbes acquiredSnrdB probeFit retried\n");
    const bool fading = chain::channelFades(plan.channels[0]);
    for (std::size_t e = 0; e < snr.size(); ++e) {
      int64_t n = 0, high = 0, lost = 0, errors = 0, bits = 0, notFound = 0, blockErrors = 0;
      std::vector<int64_t> linkErrors, linkEvents, linkBits;
      auto summary = [&](const char* what) {
        double lo = 0, hi = 0;
        chain::decodedInterval(linkErrors, linkEvents, linkBits, fading, lo, hi);
        std::printf("# %s %s %g dB: links %lld-%lld (%lld), decoded BER %.3g [%.3g, %.3g] (%lld errors of %lld bits, "
                    "%lld blocks in error), above 1e-2: %lld, of which the genie decodes without error: %lld; "
                    "acquisition unconfirmed on %lld\n",
                    what, channel.c_str(), snr[e], static_cast<long long>(first), static_cast<long long>(first + n - 1),
                    static_cast<long long>(n), bits > 0 ? static_cast<double>(errors) / static_cast<double>(bits) : 0.0,
                    lo, hi, static_cast<long long>(errors), static_cast<long long>(bits),
                    static_cast<long long>(blockErrors), static_cast<long long>(high), static_cast<long long>(lost),
                    static_cast<long long>(notFound));
        std::fflush(stdout);
      };
      for (int64_t j = first - 1; j < plan.links; ++j) {
        const int64_t u = static_cast<int64_t>(e) * plan.links + j;
        const chain::LinkConfig cfg = chain::unitConfig(plan, u);
        NativeHost host(1);
        const chain::LinkResult r = chain::runLink(cfg, host);
        const auto& d = r.stages[chain::LinkResult::kDataBits];
        ++n;
        errors += d.errors;
        bits += d.compared;
        blockErrors += r.blockErrors;
        linkErrors.push_back(d.errors);
        linkEvents.push_back(r.decodedEvents);
        linkBits.push_back(d.compared);
        if (!r.acquisition.found) ++notFound;
        const bool bad = r.decodedBer > 1e-2;
        long long genie = -1;
        if (bad) {
          ++high;
          chain::LinkConfig g = cfg;
          g.receiver = "genie";
          NativeHost gh(1);
          genie = chain::runLink(g, gh).stages[chain::LinkResult::kDataBits].errors;
          if (genie == 0) ++lost;
        }
        if (bad || every)
          std::printf("%s %g %lld %.0f %.0f %lld %.3g %lld %d %lld %.3f %.3f %.4g %d %.3f %.4f %d\n", channel.c_str(), snr[e],
                      static_cast<long long>(j + 1), cfg.seed, *cfg.channelSeed, static_cast<long long>(d.errors),
                      r.decodedBer, genie, static_cast<int>(r.acquisition.found),
                      static_cast<long long>(r.decodedEvents), r.equalizerMerdB, r.merdB, r.ber,
                      static_cast<int>(r.frameFromProbes), r.acquisition.snrdB, r.acquisition.probeFit,
                      r.retried ? (r.retryKept ? 2 : 1) : 0);
        std::fflush(stdout);
        if (n % 100 == 0 && j + 1 < plan.links) summary("so far");
      }
      summary("point");
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "lost_blocks: %s\n", ex.what());
    return 1;
  }
  return 0;
}
