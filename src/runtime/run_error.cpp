/*
 * Turns an identifier or a message into a RunError and throws it, which ends the block call.
 * Catalogue errors first get their text from a constant table through catalogueText; program and
 * check errors carry the caller's text unchanged. The kind stored in the exception records which
 * route was taken, so a handler can tell them apart without parsing the message.
 */
#include "runtime/run_error.h"

#include <cstring>
#include <string>

namespace hfw {

namespace {

// One row of the table. Both pointers refer to string literals, so they stay valid for the whole
// run and need no owner.
struct CatalogueEntry {
  const char* identifier;
  const char* text;  // "%s" marks the one optional argument
};

// Our own wording of the catalogue identifiers the blocks can raise.
constexpr CatalogueEntry kCatalogue[] = {
    {"Coder:MATLAB:NonIntegerInput",
     "Size arguments must be whole, finite numbers: a size or count was not a whole number or was infinite."},
    {"Coder:MATLAB:pmaxsize", "A size or element count exceeds the largest supported extent (2147483647)."},
    {"Coder:toolbox:int_forloop_overflow",
     "A loop bound equals the largest value of class %s; the loop counter would overflow."},
    {"Coder:toolbox:reshape_emptyReshapeLimit",
     "Cannot reshape: a target extent exceeds the largest extent the source allows (for example an empty vector into more than one row)."},
    {"Coder:MATLAB:getReshapeDims_notSameNumel",
     "Cannot reshape: the target has a different number of elements from the source."},
    {"Coder:MATLAB:innerdim", "Inner matrix dimensions must agree."},
    {"Coder:toolbox:mtimes_noDynamicScalarExpansion",
     "Matrix product: a variable-size operand turned out to be 1-by-1 where a vector of another length was required."},
    {"Coder:MATLAB:andOrXor_sizeMismatch", "Operands of an element-wise logical operation must have the same size."},
    {"Coder:MATLAB:bsxfun_arrayDimensionsMustMatch",
     "Non-singleton dimensions of the two operands must match (the sequence must have one value per row of the block)."},
    {"Coder:toolbox:bsxfun_dynamicExpansion",
     "Cannot expand a variable-size extent that turned out to be 1 to match the other operand."},
    {"Coder:toolbox:autoDimIncompatibility",
     "The working dimension of a reduction changed at run time (a variable-size input turned out to have a single row)."},
    {"Coder:toolbox:eml_all_or_any_autoDimIncompatibility",
     "The working dimension of all/any changed at run time."},
    {"Coder:toolbox:eml_all_or_any_specialEmpty", "all/any met the 0-by-0 empty special case."},
    {"Coder:toolbox:sum_specialEmpty", "sum met the 0-by-0 empty special case."},
    {"Coder:toolbox:eml_min_or_max_varDimZero",
     "min/max along a variable-size dimension that turned out to be empty."},
    {"Coder:toolbox:eml_assert_valid_size_arg_invalidSizeVector", "A size vector argument is not a valid size vector."},
    {"Coder:toolbox:filter_notVectorInputB", "Filter coefficients must be a vector."},
    {"Coder:toolbox:conv_dynamicVectorOrientation",
     "conv: the signal must be longer than the filter (otherwise the result would have to be a row)."},
    {"Coder:toolbox:sqrt_domainError", "sqrt of a negative real value."},
    {"Coder:toolbox:log10_domainError", "log10 of a negative real value."},
    {"Coder:toolbox:power_domainError", "A negative real base raised to a non-integer real power."},
    {"MATLAB:dec2bin:MustBeNonNegativeFinite",
     "dec2bin: values must be non-negative, finite whole numbers below 2^52."},
};

}  // namespace

// Scans the table in order and returns a copy of the matching text, so the caller may extend it.
// With arg "int32" the loop overflow text reads "largest value of class int32"; a null arg leaves
// that place empty. The marker is replaced by plain substitution, not by printf, so a percent sign
// inside arg is copied as it stands.
std::string catalogueText(const std::string& identifier, const char* arg) {
  for (const auto& e : kCatalogue) {
    if (identifier == e.identifier) {
      std::string t = e.text;
      const auto pos = t.find("%s");
      if (pos != std::string::npos) t.replace(pos, 2, arg != nullptr ? arg : "");
      return t;
    }
  }
  // An identifier without a row becomes its own text, so the error still has a message to show.
  return identifier;
}

void raiseProgramError(const std::string& text) { throw RunError(ErrorKind::Program, "", text); }

void raiseCatalogueError(const char* identifier, const char* arg) {
  throw RunError(ErrorKind::Catalogue, identifier, catalogueText(identifier, arg));
}

// Looks the text up without an argument, so a "%s" would turn into nothing; an identifier whose
// text has one belongs with raiseCatalogueError. An empty about adds nothing, not even the joining
// space.
void raiseCatalogueErrorAbout(const char* identifier, const std::string& about) {
  std::string text = catalogueText(identifier);
  if (!about.empty()) text += " " + about;
  throw RunError(ErrorKind::Catalogue, identifier, text);
}

// The identifier is not looked up in the table, so the message must be complete as passed.
void raiseCheckError(const char* identifier, const std::string& message) {
  throw RunError(ErrorKind::Check, identifier, message);
}

}  // namespace hfw
