// The threshold reader as a block a host calls: hfwThreshold(curves, options)
// reads where each curve of a sweep falls through a target rate, by the rule
// of chain/threshold.h, from named values (chain/named.h).
#pragma once

#include <vector>

#include "chain/named.h"
#include "chain/threshold.h"
#include "runtime/block.h"

namespace hfw {

namespace chain {
// One curve's threshold as named values: channel, value (the crossing; NaN
// unless the points bracket it), low and high (the range's ends; -Inf or Inf
// where the bounds cross outside the points), where ('between', 'below the
// first point', 'not reached', 'no points'), atMost (1 when the crossing is an
// upper end, else 0), text (thresholdText).
Record thresholdRecord(const std::string& channel, const Threshold& t);
}  // namespace chain

// `curves`: either a sweep's points as columns (hfwSweep's, hfw_ber_sweep's,
// hfw.sweep's: channel, the axis column, decodedBer, decodedBerLow,
// decodedBerHigh; its other columns are ignored) or 'csv', the texts of
// sweep CSV files in order (addCurvesFromCsv: a later row replaces an
// earlier one at the same channel and point), with 'file', their names for
// messages. `options`: 'target' (1e-5), 'axis' ('SNRdB', 'EsNodB' or
// 'EbNodB'; default 'SNRdB'). One record per channel, in the order the
// channels first appear (thresholdRecord). Errors: hfw:threshold:badArgument
// and hfw:threshold:badOption, naming the argument and field.
std::vector<chain::Record> hfwThreshold(const chain::Record& curves, const chain::Record& options);

HFW_BLOCK(hfwThreshold, "curves", "options")

}  // namespace hfw
