/*
 * Turns named-value records into checked requests, runs the link or the sweep on them and hands
 * the outcome back as records. Input is parsed inside asBlockError, which raises a refusal under a
 * block error identifier; runLink is called outside it, so errors of the link's blocks pass
 * through unchanged.
 */
#include "chain/link_blocks.h"

#include "runtime/native_host.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

// A refused configuration or plan, or an output that cannot be written, as
// the blocks' own error (hfw:link:badConfig, hfw:sweep:badOption,
// hfw:sweep:cannotWrite).
template <class F>
auto asBlockError(F&& f) {
  try {
    return f();
  } catch (const chain::ConfigError& e) {
    const std::string msg = e.what();
    // The identifier is picked by the message's opening words, so rewording that prefix would
    // report sweep errors as hfw:link:badConfig.
    raiseCheckError(msg.rfind("hfw: bad sweep", 0) == 0 ? "hfw:sweep:badOption" : "hfw:link:badConfig", msg);
  } catch (const std::runtime_error& e) {
    raiseCheckError("hfw:sweep:cannotWrite", e.what());
  }
}

}  // namespace

chain::Record hfwConfig(const chain::Record& config) {
  return chain::configRecord(asBlockError([&] { return chain::linkConfigFrom(config); }));
}

LinkOut hfwLink(const chain::Record& config, double keepRecords) {
  // Negated so that NaN, equal to nothing, is refused too.
  if (!(keepRecords == 0 || keepRecords == 1))
    raiseCheckError("hfw:link:badKeepRecords",
                    "hfwLink: argument 'keepRecords' must be 0 or 1; got " + chain::valueText(keepRecords) + ".");
  const chain::LinkConfig c = asBlockError([&] { return chain::linkConfigFrom(config); });
  NativeHost host;
  LinkOut out;
  // Otherwise the pointer stays null and runLink keeps no records.
  if (keepRecords == 1) out.records = std::make_unique<chain::LinkRecords>();
  out.result = chain::linkRecord(chain::runLink(c, host, out.records.get()));
  return out;
}

chain::Record hfwSweep(const chain::Record& plan) {
  const chain::SweepRequest req = asBlockError([&] { return chain::sweepRequestFrom(plan); });
  return chain::pointsRecord(asBlockError([&] { return chain::runSweepRequest(req); }));
}

}  // namespace hfw
