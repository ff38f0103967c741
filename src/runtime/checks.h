// Run-time checks used by block code while it runs.
//
// Each check returns normally only when it passes. A failure raises a RunError
// of kind Check with one of the stable identifiers below and a message that
// names the variable and the place (function and line, plus the call-site
// stack when one is open).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/run_error.h"

namespace hfw {

// Stable identifiers of the run-time checks.
namespace check_id {
inline constexpr const char* kIndex = "hfw:runtime:indexOutOfBounds";
inline constexpr const char* kInteger = "hfw:runtime:nonIntegerValue";
inline constexpr const char* kNonNegative = "hfw:runtime:negativeSize";
inline constexpr const char* kSizeEq = "hfw:runtime:sizeMismatch";
inline constexpr const char* kSubAssign = "hfw:runtime:subAssignSizeMismatch";
inline constexpr const char* kSizeOverflow = "hfw:runtime:sizeOverflow";
inline constexpr const char* kOutOfMemory = "hfw:runtime:outOfMemory";
}  // namespace check_id

// Static descriptor of one check site.
struct CheckSite {
  const char* variable;  // the checked variable as the block names it (milstd.mapper, dados_inter)
  const char* function;
  int line;
};

#define HFW_SITE(var) (::hfw::CheckSite{var, __func__, __LINE__})

// Where a check failed, for messages: "in interleave (line 42; hfwSender > reshape)".
std::string describeSite(const CheckSite& site);

// The failures of checkIndex, reported out of line.
[[noreturn]] void failIndex(double index, int64_t extent, const CheckSite& site);
[[noreturn]] void failIndex(int64_t index, int64_t extent, const CheckSite& site);

// Index check: `index` (one-based, a double) must be a whole number in 1..extent.
// Returns the one-based index. Inline: blocks check every element of an index
// table this way.
inline int32_t checkIndex(double index, int64_t extent, const CheckSite& site) {
  if (index >= 1.0 && index <= static_cast<double>(extent) &&
      static_cast<double>(static_cast<int64_t>(index)) == index) [[likely]]
    return static_cast<int32_t>(index);
  failIndex(index, extent, site);
}
// Same for an index that is already integral.
inline int32_t checkIndex(int64_t index, int64_t extent, const CheckSite& site) {
  if (index >= 1 && index <= extent) [[likely]]
    return static_cast<int32_t>(index);
  failIndex(index, extent, site);
}

// Integer check: a double used as an index or a size must be whole (and finite).
double checkInteger(double value, const CheckSite& site);

// Non-negative check: a value used as a size must not be negative.
double checkNonNegative(double value, const CheckSite& site);

// Size equality of two extents (element-wise operations).
void checkSizeEq(int64_t a, int64_t b, const CheckSite& site);

// Sub-assignment size check: the destination region (dstRows x dstCols) must
// have the extents of the value assigned into it.
void checkSubAssign(int64_t dstRows, int64_t dstCols, int64_t srcRows, int64_t srcCols,
                    const CheckSite& site);

// Ends the call because `subject` ("Size of 'x' (a x b)") would hold more
// elements than an array can; `where` (empty, or describeSite's text) says where.
[[noreturn]] void raiseSizeOverflow(const std::string& subject, const std::string& where = {});
// "Size of '<variable>' (<detail>) exceeds 2147483647 elements <site>." (no
// parenthesis for an empty detail).
[[noreturn]] void raiseSizeOverflow(const CheckSite& site, const std::string& detail = {});
// A count that must fit an array: returns it, or raises the message above.
int32_t checkSizeFits(double count, const CheckSite& site);

// Checked 32-bit product of sizes.
int32_t sizeMul(int64_t a, int64_t b, const CheckSite& site);

}  // namespace hfw
