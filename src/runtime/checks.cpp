/*
 * Checks indices, sizes and shapes at run time and reports a failure through raiseCheckError, with
 * an identifier for the kind of failure and a message naming the variable. The place comes from
 * the CheckSite plus the calling thread's CallSiteStack, so a check must run while the scopes of
 * its call chain are still open. Several checks hand the accepted value back, so they can wrap an
 * expression.
 */
#include "runtime/checks.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "runtime/call_site.h"

namespace hfw {

namespace {

// Seventeen significant digits tell any two different doubles apart, so an index just off a whole
// number doesn't print as that number.
std::string num(double v) {
  std::ostringstream os;
  os.precision(17);
  os << v;
  return os.str();
}

}  // namespace

std::string describeSite(const CheckSite& site) {
  std::string s = "in ";
  s += site.function;
  s += " (line " + std::to_string(site.line);
  const std::string chain = CallSiteStack::current().describe();
  if (!chain.empty()) s += "; " + chain;
  s += ")";
  return s;
}

// Wholeness is tested before range, so 2.5 into two elements is reported as not whole. NaN differs
// from itself and fails there too, while infinity equals its floor and is reported as out of
// bounds.
void failIndex(double index, int64_t extent, const CheckSite& site) {
  if (std::floor(index) != index)  // NaN and non-whole values
    raiseCheckError(check_id::kInteger, "Index " + num(index) + " into '" + site.variable +
                                            "' is not a whole number " + describeSite(site) + ".");
  if (index < 1.0 || index > static_cast<double>(extent))
    raiseCheckError(check_id::kIndex, "Index " + num(index) + " is out of bounds for '" +
                                          site.variable + "' (valid range 1 to " +
                                          std::to_string(extent) + ") " + describeSite(site) + ".");
  // Not reached for a failing index; a passing one never comes here.
  raiseCheckError(check_id::kIndex, "Index " + num(index) + " passed its check " + describeSite(site) + ".");
}

void failIndex(int64_t index, int64_t extent, const CheckSite& site) {
  if (index < 1 || index > extent)
    raiseCheckError(check_id::kIndex, "Index " + std::to_string(index) + " is out of bounds for '" +
                                          site.variable + "' (valid range 1 to " +
                                          std::to_string(extent) + ") " + describeSite(site) + ".");
  raiseCheckError(check_id::kIndex, "Index " + std::to_string(index) + " passed its check " + describeSite(site) + ".");
}

// Infinity equals its own floor and needs the separate test; NaN fails the comparison.
double checkInteger(double value, const CheckSite& site) {
  if (std::floor(value) != value || std::isinf(value))
    raiseCheckError(check_id::kInteger, "Value " + num(value) + " of '" + site.variable +
                                            "' must be a whole, finite number " + describeSite(site) + ".");
  return value;
}

// NaN passes, since it compares false with 0; hfwUnshuffle therefore follows this with
// checkInteger.
double checkNonNegative(double value, const CheckSite& site) {
  if (value < 0.0)
    raiseCheckError(check_id::kNonNegative, "Size " + num(value) + " of '" + site.variable +
                                                "' must not be negative " + describeSite(site) + ".");
  return value;
}

void checkSizeEq(int64_t a, int64_t b, const CheckSite& site) {
  if (a != b)
    raiseCheckError(check_id::kSizeEq, "Sizes of '" + std::string(site.variable) + "' disagree (" +
                                           std::to_string(a) + " and " + std::to_string(b) + ") " +
                                           describeSite(site) + ".");
}

// Compares shape and not element count: a 2x6 value is refused for a 3x4 destination although both
// hold 12.
void checkSubAssign(int64_t dstRows, int64_t dstCols, int64_t srcRows, int64_t srcCols,
                    const CheckSite& site) {
  if (dstRows != srcRows || dstCols != srcCols)
    raiseCheckError(check_id::kSubAssign,
                    "Assignment into '" + std::string(site.variable) + "' has mismatched sizes: [" +
                        std::to_string(dstRows) + "x" + std::to_string(dstCols) + "] destination, [" +
                        std::to_string(srcRows) + "x" + std::to_string(srcCols) + "] value " +
                        describeSite(site) + ".");
}

void raiseSizeOverflow(const std::string& subject, const std::string& where) {
  raiseCheckError(check_id::kSizeOverflow,
                  subject + " exceeds 2147483647 elements" + (where.empty() ? "" : " " + where) + ".");
}

void raiseSizeOverflow(const CheckSite& site, const std::string& detail) {
  raiseSizeOverflow("Size of '" + std::string(site.variable) + "'" + (detail.empty() ? "" : " (" + detail + ")"),
                    describeSite(site));
}

// Only the upper limit is tested and a fraction is cut off, so the count must already be known to
// be a number and not negative.
int32_t checkSizeFits(double count, const CheckSite& site) {
  if (count > 2147483647.0) raiseSizeOverflow(site);
  return static_cast<int32_t>(count);
}

int32_t sizeMul(int64_t a, int64_t b, const CheckSite& site) {
  const int64_t p = a * b;
  // A negative factor is reported as an overflow too, and the test of a keeps a zero from reaching
  // the division. 65536 x 32767 passes; 65536 x 32768 is 2147483648, one too many.
  if (a < 0 || b < 0 || (a != 0 && p / a != b) || p > INT32_MAX)
    raiseSizeOverflow(site, std::to_string(a) + " x " + std::to_string(b));
  return static_cast<int32_t>(p);
}

}  // namespace hfw
