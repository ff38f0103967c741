// Argument checks of the receive blocks, with messages in the gateway's form:
// "<block>: argument '<name>', field '<field>': expected ...; got ...".
#pragma once

#include <cstdint>
#include <string>

#include "runtime/numeric.h"  // numberText

namespace hfw {

inline constexpr const char* kReceiverBadInput = "hfw:receiver:badInput";

[[noreturn]] void rxFail(const char* function, const char* argument, const char* field, const std::string& expected,
                         const std::string& got);

// A whole number of at least `minimum` (and at most 2^31 - 1), returned as an integer.
int64_t checkWholeCount(const char* function, const char* argument, const char* field, double value, int64_t minimum);

}  // namespace hfw
