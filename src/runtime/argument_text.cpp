/*
 * Builds the wording for argument errors and decides whether dimensions fit a ShapeRule. The texts
 * and the test read the same rule fields: a varying dimension has an upper bound, negative for
 * none, and a fixed one has an exact size.
 */
#include "runtime/argument_text.h"

#include <cstring>

namespace hfw {

namespace {

std::string boundText(int64_t b) { return b < 0 ? std::string("any number of") : "at most " + std::to_string(b); }

std::string joined(std::span<const char* const> names) {
  std::string list;
  for (const char* n : names) list += (list.empty() ? "" : ", ") + std::string(n);
  return list;
}

}  // namespace

std::string Origin::text() const {
  std::string s = std::string(function) + ": argument '" + argument + "'";
  if (field != nullptr) s += ", field '" + std::string(field) + "'";
  return s;
}

// Shapes are tried from the narrowest: scalar, column, row, then matrix, whose text gives no
// sizes. For char the complex flag is ignored.
std::string expectedText(const char* cls, bool complex, const ShapeRule& r) {
  const bool isChar = std::strcmp(cls, "char") == 0;
  std::string kind = isChar ? std::string("a char") : std::string(complex ? "a complex " : "a real ") + cls;
  if (r.isScalar()) return kind + " scalar";
  if (r.varies[0] && !r.varies[1] && r.bound[1] == 1)
    return kind + " column vector (n-by-1) of " + boundText(r.bound[0]) + " elements";
  if (!r.varies[0] && r.bound[0] == 1 && r.varies[1])
    return kind + " row (1-by-n) of " + boundText(r.bound[1]) + (isChar ? " characters" : " elements");
  return kind + " matrix";
}

std::string recordExpectedText(std::span<const char* const> names) {
  return "a 1x1 struct with the fields " + joined(names);
}

std::string optionalRecordExpectedText(std::span<const char* const> names) {
  return "a 1x1 struct with any of the fields " + joined(names) + " (struct() for the defaults)";
}

// The count is tested first, so dims is read only when it holds two extents. With at most 256 rows
// and one fixed column, 0x1 and 256x1 fit, while 257x1 and 1x5 don't.
bool fitsRule(int numDimensions, const int64_t* dims, const ShapeRule& r) {
  if (numDimensions != 2) return false;
  for (int i = 0; i < 2; ++i) {
    if (r.varies[i]) {
      if (r.bound[i] >= 0 && dims[i] > r.bound[i]) return false;
    } else if (dims[i] != r.bound[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace hfw
