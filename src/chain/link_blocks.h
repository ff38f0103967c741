// The native link and sweep as blocks a host calls: hfwConfig(config),
// hfwLink(config, keepRecords) and hfwSweep(plan), their inputs and results
// named values (chain/named.h). Their MEX adapters (hfwLink.mex.cpp, hfwSweep.mex.cpp)
// add the records of every block and a line per finished point.
#pragma once

#include <memory>

#include "chain/named.h"
#include "chain/sweep_run.h"
#include "runtime/block.h"

namespace hfw {

struct LinkOut {
  chain::Record result;                            // linkRecord
  std::unique_ptr<chain::LinkRecords> records;     // every block's record, when asked
};

// The configuration `config` (any of its fields by name) completed with the
// defaults and checked by the configuration's rules, as the link would run
// it: every field, in the table's order (configRecord).
chain::Record hfwConfig(const chain::Record& config);

// Every block's record of a kept link with the name a host shows it under,
// in order: f(name, record) for each (records, and the two bare arrays
// frameLock and llr).
template <class F>
void forEachRecord(chain::LinkRecords& r, F&& f) {
  f("varmilstd", r.varmilstd);
  f("varShapping", r.varShapping);
  f("varWatterson", r.varWatterson);
  f("varHF", r.varHF);
  f("milstd", r.milstd);
  f("tx", r.tx);
  f("shaper", r.shaper);
  f("channel", r.channel);
  f("hf", r.hf);
  f("matched", r.matched);
  f("frameLock", r.frameStart);
  f("timing", r.timing);
  f("extract", r.extract);
  f("demod", r.demod);
  f("unshuffle", r.unshuffle);
  f("varReceiver", r.varReceiver);
  f("equalizer", r.equalizer);
  f("soft", r.soft);
  f("llr", r.llr);
  f("decoded", r.decoded);
}

// One link of `config` (any of the configuration's fields by name) on the
// native generator, so that its results are those of hfwsim and every other
// host; keepRecords 1 keeps every block's record, 0 does not.
LinkOut hfwLink(const chain::Record& config, double keepRecords);

// A sweep of `plan` (sweepRequestFrom): the points as columns (pointsRecord).
chain::Record hfwSweep(const chain::Record& plan);

HFW_BLOCK(hfwConfig, "config")
HFW_BLOCK(hfwLink, "config", "keepRecords")
HFW_BLOCK(hfwSweep, "plan")

}  // namespace hfw
