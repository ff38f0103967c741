/*
 * Checks receiver arguments and words their errors uniformly: a value that fails the whole-number
 * test goes to the message builder, which raises it under the shared bad-input identifier.
 */
#include "receiver/receiver_errors.h"

#include <cmath>

#include "runtime/run_error.h"

namespace hfw {

void rxFail(const char* function, const char* argument, const char* field, const std::string& expected,
            const std::string& got) {
  std::string where = std::string(function) + ": argument '" + argument + "'";
  // A null field means the argument itself is at fault; std::string must not be built from null.
  if (field != nullptr) where += ", field '" + std::string(field) + "'";
  raiseCheckError(kReceiverBadInput, where + ": expected " + expected + "; got " + got + ".");
}

int64_t checkWholeCount(const char* function, const char* argument, const char* field, double value, int64_t minimum) {
  // Written as a negated conjunction so that NaN, which fails every comparison, is rejected too;
  // with minimum 1, 2.5 fails on floor and 0 on range.
  if (!(value >= static_cast<double>(minimum) && value <= 2147483647.0 && std::floor(value) == value))
    rxFail(function, argument, field, "a whole number of at least " + std::to_string(minimum), numberText(value));
  return static_cast<int64_t>(value);
}

}  // namespace hfw
