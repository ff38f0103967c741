// hfwSweep(plan) -> the points as columns
#include <cstdio>
#include <string>

#include "chain/link_blocks.h"
#include "gateway/block_adapter.h"
#include "gateway/named_values.h"

namespace {

using namespace hfw;

// What a point found, in one line (the host's progress).
std::string pointLine(const chain::PointResult& p, int64_t index, int64_t total) {
  char buf[512];
  char digits[32];
  const int width = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(total));
  int n = std::snprintf(buf, sizeof buf,
                        "[%*lld/%lld] %-10s Es/N0 %6.2f dB %lld link%s, coded BER %.3g; decoded %lld bits, %lld errors, "
                        "BER %.3g [%.2g, %.2g]",
                        width, static_cast<long long>(index + 1), static_cast<long long>(total), p.channel.c_str(),
                        p.EsNodB, static_cast<long long>(p.links), p.links == 1 ? "" : "s", p.ber,
                        static_cast<long long>(p.decodedBits), static_cast<long long>(p.decodedErrors), p.decodedBer,
                        p.decodedBerLow, p.decodedBerHigh);
  std::string s(buf, static_cast<std::size_t>(std::max(0, std::min<int>(n, sizeof buf - 1))));
  if (p.frameMisses > 0) {
    std::snprintf(buf, sizeof buf, ", frame start on no path in %lld", static_cast<long long>(p.frameMisses));
    s += buf;
  }
  std::snprintf(buf, sizeof buf, " (%.1f s)\n", p.seconds);
  return s + buf;
}

}  // namespace

HFW_MEX_DELIVERABLE(hfwSweep, ::hfw::blocks::hfwSweep.kNumInputs)

// The plan may also carry `progress` (1: a line per point as it finishes),
// which is the host's to print and no option of the sweep.
static mxArray* hfwSweep_api(const mxArray* const prhs[], hfw::Host&) {
  chain::Record plan = gw::importNamedValues(prhs[0], "hfwSweep", "plan");
  bool progress = false;
  for (auto it = plan.begin(); it != plan.end(); ++it)
    if (it->name == "progress") {
      const double* v = std::get_if<double>(&it->value);
      if (v == nullptr || !(*v == 0 || *v == 1))
        raiseCheckError("hfw:sweep:badOption", "hfw: bad sweep, 'progress': must be 0 or 1 (true or false)");
      progress = *v == 1;
      plan.erase(it);
      break;
    }
  chain::SweepRequest req;
  try {
    req = chain::sweepRequestFrom(plan);
  } catch (const chain::ConfigError& e) {
    const std::string msg = e.what();
    raiseCheckError(msg.rfind("hfw: bad sweep", 0) == 0 ? "hfw:sweep:badOption" : "hfw:link:badConfig", msg);
  }
  chain::SweepHooks hooks;
  const int64_t total = req.plan.points();
  if (progress)
    hooks.finished = [total](int64_t p, const chain::PointResult& pr) {
      mexPrintf("%s", pointLine(pr, p, total).c_str());
    };
  std::vector<chain::PointResult> points;
  try {
    points = chain::runSweepRequest(req, hooks);
  } catch (const chain::ConfigError& e) {
    raiseCheckError("hfw:sweep:badOption", e.what());
  } catch (const std::runtime_error& e) {
    raiseCheckError("hfw:sweep:cannotWrite", e.what());
  }
  // The stop rule's warnings go to the caller, who says them (a host warning
  // raised here could end the call as an error, through C++ frames).
  chain::Record out = chain::pointsRecord(points);
  out.push_back({"warnings", chain::Texts{chain::stopRuleWarnings(req.plan)}});
  return gw::exportNamedValues(out);
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwSweep(const hfw::chain::Record* plan, hfw::chain::Record* result) {
  *result = hfw::hfwSweep(*plan);
}
