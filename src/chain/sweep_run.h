// A whole sweep as a host asks for it (SweepRequest): output files checked
// before any link runs, the points run (runSweep), each point's CSV row
// written as soon as the point meets its stop rule (a stopped run keeps what
// it did), and the files completed in point order at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "chain/named.h"

namespace hfw::chain {

struct SweepHooks {
  int rank = 0, ranks = 1;  // this process among the sweep's (only rank 0 writes files)
  // Makes every process's results of a round whole (runSweep's `share`, handed the results).
  std::function<void(const std::vector<int64_t>&, std::vector<UnitResult>&)> share;
  std::function<void(int64_t links, int64_t points)> progress;  // runSweep's `progress`
  // A point that met its stop rule: its number (0-based), and its result.
  std::function<void(int64_t p, const PointResult&)> finished;
};

// Runs the request; ConfigError or std::runtime_error ("hfw: cannot write
// 'file': reason") before any link runs when an output cannot be written.
std::vector<PointResult> runSweepRequest(const SweepRequest& req, const SweepHooks& hooks = {});

// Why the plan's stop rule cannot be met at some point (its minimum of
// simulated seconds beyond what its most links hold), one text a channel;
// none when it can.
std::vector<std::string> stopRuleWarnings(const SweepPlan& plan);

}  // namespace hfw::chain
