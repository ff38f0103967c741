// What an argument check says, for every host: where a value comes from, what
// was expected, and whether a value's dimensions fit a shape rule. The MEX
// gateway and the Python module describe the value they were given in their
// own terms and share the rest, so a bad argument reads the same from both.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/record.h"

namespace hfw {

// Identifiers of argument (import) failures.
namespace import_id {
inline constexpr const char* kNotRecord = "hfw:import:notRecord";
inline constexpr const char* kFieldSet = "hfw:import:fieldMismatch";
inline constexpr const char* kClass = "hfw:import:wrongClass";
inline constexpr const char* kComplexity = "hfw:import:wrongComplexity";
inline constexpr const char* kSize = "hfw:import:wrongSize";
}  // namespace import_id

// Where a value comes from, for messages: argument name and optional field.
struct Origin {
  const char* function;  // the block, or the host function whose result is imported
  const char* argument;
  const char* field = nullptr;
  std::string text() const;
};

// "a real double column vector (n-by-1) of at most 256 elements"; `cls` is
// "double" or "char".
std::string expectedText(const char* cls, bool complex, const ShapeRule& rule);

// "a 1x1 struct with the fields a, b, c"
std::string recordExpectedText(std::span<const char* const> names);
// A record whose fields are all optional: "a 1x1 struct with any of the
// fields a, b (struct() for the defaults)".
std::string optionalRecordExpectedText(std::span<const char* const> names);

// Whether a value of `numDimensions` extents `dims` fits the rule (two
// dimensions, each within its bound or equal to it).
bool fitsRule(int numDimensions, const int64_t* dims, const ShapeRule& rule);

// The numeric suffix that says a real value is taken as complex too.
inline constexpr const char* kRealTooText = " (or a real one, taken with zero imaginary parts)";
inline constexpr const char* kWrapComplexText = " (wrap a real vector x as complex(x))";

}  // namespace hfw
