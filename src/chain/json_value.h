// The chain's values as JSON (nlohmann-json), for its writers: the link's
// result record, the configuration and a sweep's points.
#pragma once

#include <nlohmann/json.hpp>

#include "chain/link_config.h"

namespace hfw::chain {

using Json = nlohmann::ordered_json;

// A number exactly: whole numbers below 2^53 as integers, any other finite
// value as the shortest text that reads back as the same double, NaN and Inf
// as null.
Json jsonNumber(double v);

// The configuration's fields in the table's order (an unset channelSeed as
// null); `sweep`: only those a sweep takes as given.
Json configJsonValue(const LinkConfig& cfg, bool sweep = false);

}  // namespace hfw::chain
